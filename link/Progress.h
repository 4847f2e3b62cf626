// The progress bar as the long device operations drive it; each front end implements it.
#pragma once

namespace qrd {

class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetPos(int pos) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

}  // namespace qrd
