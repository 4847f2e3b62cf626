// The embedded content EEPROM items, written into a source file at build time by
// qrd20-gen-eeprom (from eeprom/content/ when supplied, else generated stand-ins).
#pragma once

namespace qrd::eepromdata {

extern const unsigned char kTextA[];
extern const unsigned char kTextB[];
extern const unsigned char kData1Bt4[];
extern const unsigned char kData2Bt4[];
extern const unsigned char kData3Bt4[];
extern const unsigned char kData1Bt3[];
extern const unsigned char kData2Bt3[];
extern const unsigned char kData3Bt3[];
extern const unsigned char kWords[];
extern const bool kStandIn;

}  // namespace qrd::eepromdata
