// Ports in front of another provider's that throw once the host has written a given
// number of bytes: something failing in a way no result code reports, mid-press.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/SerialPort.h"
#include "testkit/ForwardingPort.h"

namespace qrdtest {

class CThrowingPorts : public qrd::IPortProvider {
public:
    // Every port throws on the write that takes the host past throwAfterBytes in all.
    CThrowingPorts(qrd::IPortProvider& inner, size_t throwAfterBytes)
        : m_inner(inner), m_left(throwAfterBytes) {}

    // From here on the ports only pass calls on.
    void Disarm() { m_armed = false; }
    bool Thrown() const { return m_thrown; }

    std::unique_ptr<qrd::ISerialPort> Open(const std::string& comName,
                                           qrd::OpenError& error) override {
        std::unique_ptr<qrd::ISerialPort> port = m_inner.Open(comName, error);
        if (!port) return nullptr;
        return std::make_unique<CPort>(*this, std::move(port));
    }

private:
    class CPort : public CForwardingPort {
    public:
        CPort(CThrowingPorts& owner, std::unique_ptr<qrd::ISerialPort> inner)
            : CForwardingPort(std::move(inner)), m_owner(owner) {}
        bool Write(std::span<const uint8_t> data, size_t& written) override {
            if (m_owner.m_armed) {
                if (data.size() >= m_owner.m_left) {
                    m_owner.m_thrown = true;
                    throw std::runtime_error("the port's driver failed in a way it never reports");
                }
                m_owner.m_left -= data.size();
            }
            return CForwardingPort::Write(data, written);
        }

    private:
        CThrowingPorts& m_owner;
    };

    qrd::IPortProvider& m_inner;
    std::atomic<size_t> m_left;
    std::atomic<bool> m_armed{true};
    std::atomic<bool> m_thrown{false};
};

}  // namespace qrdtest
