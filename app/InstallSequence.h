// The install sequence behind "Install Upgrade Now", free of any toolkit. The
// dialog and the console front end each implement ISequenceView.
#pragma once

#include <string>

#include "link/DeviceLink.h"
#include "link/Progress.h"

namespace qrd {

// What the sequence shows. Calls arrive on the thread that runs the sequence;
// a front end with its own UI thread must queue them there.
class ISequenceView : public IProgress {
public:
    // *show*: the status line and the (hidden) serial field as they stand now.
    virtual void ShowState(const std::string& status, const std::string& serial) = 0;
    // *finish*: the sequence ends with this status line.
    virtual void Finish(const std::string& status, const std::string& serial) = 0;
    // Wait cursor around the long operations; every "on" is followed by an "off".
    virtual void WaitCursor(bool on) = 0;
};

class CInstallSequence {
public:
    CInstallSequence(CDeviceLink& link, ISequenceView& view);

    // One press of the button; returns when the sequence has finished.
    void OnInstallUpgradeNow();

    const std::string& Status() const { return m_strStatus; }
    const std::string& Serial() const { return m_strSerial; }
    int Pass() const { return m_pass; }

    // The dialog's members that the sequence works on.
    std::string m_strStatus;
    std::string m_strSerial;
    int m_pass = 5;

private:
    CDeviceLink& m_link;
    ISequenceView& m_view;
};

}  // namespace qrd
