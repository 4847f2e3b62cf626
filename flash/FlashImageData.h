// The embedded image bytes, written into a source file at build time by
// qrd20-gen-flash (from flash/images/ when supplied, else generated stand-ins).
#pragma once

namespace qrd::flashdata {

// Each block holds the image's 131,072 bytes plus the literal's closing zero.
extern const unsigned char kMain[];
extern const unsigned char kMainBt3[];
extern const unsigned char kEeprogBt3[];
extern const unsigned char kEeprogBt4[];
extern const bool kStandIn;

}  // namespace qrd::flashdata
