// A QRD 20 on a BT4 board found in its loader on the in-process simulator, and a link that
// has entered that loader at the fast rate: where the flash programming tests start.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ProgressLog.h"
#include "common/InProcessSim.h"
#include "link/DeviceLink.h"

namespace qrdtest {

struct CLoaderRig {
    // options: the loader generation and the faults; the scenario, model and board are set.
    explicit CLoaderRig(qrdsim::SimOptions options)
        : sim(InLoader(std::move(options))), link(sim.Ports(), sim.Clock()) {
        link.SelectPort("COM1");
        link.Assume(link.Identity().SetModel(qrd::kModelQrd20).SetDspBoard(qrd::kDspBoardBt4));
        entered = link.OpenPort(status) == 1 && link.EnterLoaderFast(status) == 1;
    }

    static qrdsim::SimOptions InLoader(qrdsim::SimOptions options) {
        options.scenario = qrdsim::Scenario::Loader;
        options.model = qrdsim::Model::Qrd20;
        options.dsp = qrdsim::Dsp::Bt4_367;
        return options;
    }

    CInProcessSim sim;
    qrd::CDeviceLink link;
    CProgressLog progress;
    std::string status;
    bool entered = false;  // the port opened and the loader entered
};

}  // namespace qrdtest
