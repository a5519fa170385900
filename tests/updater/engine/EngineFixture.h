#pragma once
// What the engine tests share: a working folder per test, recording stand-ins for the window's
// controls, a publisher key pair made for the test run, and log reading.

#include "platform/services/CodeSignature.h"
#include "tests/support/NginxServer.h"
#include "updater/engine/UpdateControls.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qvpn::test {

class RecordingBar : public IUpdateProgressBar {
public:
    bool HasWindow() const override { return true; }
    void SetRangeFields(int lower, int upper) override {
        m_nLower = lower;
        m_nUpper = upper;
    }
    int SetPos(int pos) override {
        int old = m_nPos;
        m_nPos = pos;
        positions.push_back(pos);
        return old;
    }
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    std::vector<int> positions;
};

class RecordingText : public IUpdateTextLine {
public:
    bool HasWindow() const override { return true; }
    void SetWindowText(LPCSTR text) override { texts.emplace_back(text); }
    std::vector<std::string> texts; // CP949
};

// The test run's publisher key pair.
const CCodeSignature::Key& TestPrivateKey();
const CCodeSignature::Key& TestPublicKey();
CCodeSignature TestSignature();
// Copies `from` to `to` and signs the copy with the test key.
void SignedCopy(const std::string& from, const std::string& to);
void SignInPlace(const std::string& path);

class EngineTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The manager's and the downloader's logs (UTF-8).
    std::string ManagerLog() const;
    std::string DownLoaderLog() const;
    std::string Work(const std::string& name) const { return m_work + "/" + name; }

    std::string m_work;

private:
    std::string m_oldCwd;
};

// An engine test that runs the updater program in its working folder against a real nginx.
class ServedUpdaterTest : public EngineTest {
protected:
    // Serves a new folder m_root (its /slow/ at `slowRate` bytes a second), writes the INI that points
    // at it, and puts the test's updater program into the working folder.
    void ServeUpdates(int slowRate);

    std::string m_root;
    NginxServer m_server;
};

// UTF-8 text as the system's CP949 bytes.
std::string Cp(const char* utf8);

} // namespace qvpn::test
