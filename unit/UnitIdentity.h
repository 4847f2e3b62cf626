// What the search and the state changes learned of the unit behind the port, as one value.
#pragma once

#include <cstdint>

#include "unit/UnitTypes.h"

namespace qrd {

class CUnitIdentity {
public:
    // What runs in the unit and where: kStateUnknown until a search answers.
    int State() const { return m_state; }
    int Model() const { return m_model; }
    // Two digits of the loader's "V" reply as a number (201); 0 while unknown.
    int LoaderVersion() const { return m_loaderVersion; }
    int DspBoard() const { return m_dspBoard; }
    // The index into kBaudTable the unit is spoken to at now.
    int BaudIndex() const { return m_baudIndex; }
    uint32_t Baud() const { return BaudForIndex(m_baudIndex); }
    // The application's rate as first found (kNoSavedBaudIndex before), which the unit
    // returns to after its loader or debug monitor.
    int SavedBaudIndex() const { return m_savedBaudIndex; }
    // The loader's and the running code's fast rate.
    int FastBaudIndex() const { return m_fastBaudIndex; }

    // Each returns the value itself, so that a test or a resumed run builds one in a line.
    CUnitIdentity& SetState(int state) {
        m_state = state;
        return *this;
    }
    CUnitIdentity& SetModel(int model) {
        m_model = model;
        return *this;
    }
    CUnitIdentity& SetLoaderVersion(int version) {
        m_loaderVersion = version;
        return *this;
    }
    CUnitIdentity& SetDspBoard(int board) {
        m_dspBoard = board;
        return *this;
    }
    CUnitIdentity& SetBaudIndex(int index) {
        m_baudIndex = index;
        return *this;
    }
    CUnitIdentity& SetSavedBaudIndex(int index) {
        m_savedBaudIndex = index;
        return *this;
    }
    CUnitIdentity& SetFastBaudIndex(int index) {
        m_fastBaudIndex = index;
        return *this;
    }

    bool operator==(const CUnitIdentity&) const = default;

private:
    int m_state = kStateUnknown;
    int m_model = kModelUnknown;
    int m_loaderVersion = 0;
    int m_dspBoard = kDspBoardUnknown;
    int m_baudIndex = 0;
    int m_savedBaudIndex = kNoSavedBaudIndex;
    int m_fastBaudIndex = kDefaultFastBaudIndex;
};

}  // namespace qrd
