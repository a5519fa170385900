/*
 * Gives the engine tests a publisher key pair made once per run, helpers that copy and sign files
 * with it, and fixtures that move each test into a temporary working folder of its own and back
 * again. ServedUpdaterTest::ServeUpdates works inside that folder. It starts nginx on a fresh
 * root, writes the INI that points at the server's port, and copies the updater program in. It
 * therefore has to run after EngineTest::SetUp has set m_work and changed into it.
 */
#include "tests/updater/engine/EngineFixture.h"

#include "platform/base/CodePage.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFiles.h"

#include <filesystem>
#include <unistd.h>

namespace qvpn::test {
namespace {

struct KeyPair {
    KeyPair() { CCodeSignature::GenerateKey(&privateKey, &publicKey); }
    CCodeSignature::Key privateKey;
    CCodeSignature::Key publicKey;
};

// The function-local static generates the pair on first use, so every test in the run signs and
// verifies with the same matching keys.
const KeyPair& Keys() {
    static KeyPair keys;
    return keys;
}

} // namespace

const CCodeSignature::Key& TestPrivateKey() {
    return Keys().privateKey;
}

const CCodeSignature::Key& TestPublicKey() {
    return Keys().publicKey;
}

CCodeSignature TestSignature() {
    return CCodeSignature({TestPublicKey()});
}

void SignInPlace(const std::string& path) {
    std::string error;
    // ASSERT_TRUE in a void helper returns only from this helper, so a caller that must stop on a
    // signing failure has to check HasFatalFailure itself.
    ASSERT_TRUE(CCodeSignature::SignFile(path, TestPrivateKey(), &error)) << error;
}

void SignedCopy(const std::string& from, const std::string& to) {
    // Parent folders are created so that a path such as root/update/x works on a fresh root, and
    // overwrite_existing lets a test copy over an earlier file.
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    SignInPlace(to);
}

std::string Cp(const char* utf8) {
    return Utf8ToCp949(utf8);
}

void EngineTest::SetUp() {
    char cwd[4096];
    // If getcwd fails, for example on a path longer than the buffer, the fallback "/" still gives
    // TearDown somewhere to return to.
    m_oldCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
    m_work = MakeTempDir("work");
    // From here on, relative paths used by the engine resolve inside m_work, which is where
    // ManagerLog and DownLoaderLog read.
    ASSERT_EQ(chdir(m_work.c_str()), 0);
}

void EngineTest::TearDown() {
    if (chdir(m_oldCwd.c_str()) != 0)
        ADD_FAILURE() << "cannot return to " << m_oldCwd;
}

std::string EngineTest::ManagerLog() const {
    return ReadFile(m_work + "/Quorilan_Update.log");
}

std::string EngineTest::DownLoaderLog() const {
    return ReadFile(m_work + "/NetDownLoader.log");
}

void ServedUpdaterTest::ServeUpdates(int slowRate) {
    m_root = MakeTempDir("www");
    std::string error;
    NginxOptions options;
    options.slowRate = slowRate;
    ASSERT_TRUE(m_server.Start(m_root, &error, options)) << error;
    // The remote version file is update/Ver.txt under the server root, so tests publish their
    // lists at m_root + "/update/Ver.txt".
    WriteFile(Work("Dawnrig_Update.ini"), "[SERVER]\nRemote Address=127.0.0.1\nProtocol=HTTP\nRemote Port=" +
                                              std::to_string(m_server.Port()) +
                                              "\nRemote Version File=update/Ver.txt\n[LOCAL]\n"
                                              "Local Version File=Ver.txt\n");
    std::filesystem::copy_file(QVPN_UPDATER_RUNNER, Work("Quorilan_Update"));
}

} // namespace qvpn::test
