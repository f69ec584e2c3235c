// The update check over HTTPS against a loopback service with a certificate
// made for this test: refused while the certificate's authority is unknown,
// and, in a process whose view of the system's trust store holds only that
// authority (a private mount namespace), accepted for the right host name
// and refused for another.
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

namespace halden {
namespace {

using namespace test;
using halden::UpdateChecker;

// Where Debian's libcurl finds the system's trusted authorities.
constexpr char kSystemTrustStore[] = "/etc/ssl/certs/ca-certificates.crt";

bool run(const juce::StringArray& command) {
    const auto result = runCommand(command, true, 60000);
    EXPECT_EQ(result.exitCode, 0) << command.joinIntoString(" ") << "\n" << result.output;
    return result.exitCode == 0;
}

// A test authority, and a certificate from it for 127.0.0.1 only.
bool makeCertificates(const TemporaryFolder& folder) {
    const auto path = [&](const char* name) { return folder.file(name).getFullPathName(); };
    const juce::String curve = "ec_paramgen_curve:prime256v1";
    return run({"openssl", "req",
                "-x509",   "-newkey",
                "ec",      "-pkeyopt",
                curve,     "-nodes",
                "-keyout", path("ca.key"),
                "-out",    path("ca.pem"),
                "-days",   "2",
                "-subj",   "/CN=Korvo update test authority",
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign"}) &&
           run({"openssl", "req", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-keyout", path("server.key"), "-out",
                path("server.csr"), "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}) &&
           run({"openssl", "x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
                "-CAcreateserial", "-copy_extensions", "copyall", "-days", "2", "-out", path("server.pem")});
}

// OpenSSL's own test server on 127.0.0.1 and a port of its own, answering
// each GET with the file of that name in its folder, which holds a whole
// HTTP response. Stopped with the object.
class TlsService {
  public:
    explicit TlsService(const TemporaryFolder& folder) {
        const auto log = folder.file("server.log").getFullPathName();
        const juce::StringArray arguments{"openssl", "s_server",
                                          "-accept", "127.0.0.1:0",
                                          "-cert",   folder.file("server.pem").getFullPathName(),
                                          "-key",    folder.file("server.key").getFullPathName(),
                                          "-HTTP"};
        std::vector<std::string> texts;
        for (const auto& argument : arguments)
            texts.push_back(argument.toStdString());
        std::vector<char*> argv;
        for (auto& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addchdir_np(&files, folder.folder().getFullPathName().toRawUTF8());
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawnp(&pid_, "openssl", &files, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&files);

        // It names its port once it listens.
        waitUntil(
            [&] {
                const auto accepted = juce::File(log).loadFileAsString().fromFirstOccurrenceOf("ACCEPT ", false, false);
                port_ = accepted.upToFirstOccurrenceOf("\n", false, false)
                            .fromLastOccurrenceOf(":", false, false)
                            .getIntValue();
                return port_ > 0;
            },
            10000);
    }

    ~TlsService() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    int port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

class UpdateCheckHttps : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { bypassProxiesForLoopback(); }

    void SetUp() override {
        ASSERT_TRUE(makeCertificates(folder));
        const auto body = answerJson("1.4.8", kDownloadLink);
        ASSERT_TRUE(folder.file("answer").replaceWithText(
            "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + juce::String(body.size()) +
            "\r\n\r\n" + juce::String(body)));
        service = std::make_unique<TlsService>(folder);
        ASSERT_GT(service->port(), 0) << folder.file("server.log").loadFileAsString();
    }

    juce::String address(const char* host) const {
        return "https://" + juce::String(host) + ":" + juce::String(service->port()) + "/answer";
    }

    // One check in a process that sees the test authority as the system's
    // only trusted one; the rest of the machine is untouched.
    juce::String probeTrustingTheTestAuthority(const juce::String& serviceAddress, const juce::File& settings) {
        const auto result = runCommand({"unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                                        "mount --bind \"$1\" \"$2\" && exec \"$3\" \"$4\" \"$5\" \"$6\"", "sh",
                                        folder.file("ca.pem").getFullPathName(), kSystemTrustStore, KORVO_UPDATE_PROBE,
                                        serviceAddress, settings.getFullPathName(), kTrustedPrefix},
                                       true, 60000);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return result.output.fromFirstOccurrenceOf("notice:", false, false).trim();
    }

    TemporaryFolder folder;
    std::unique_ptr<TlsService> service;
    OpenedLinks opened;
};

TEST_F(UpdateCheckHttps, AnUnknownAuthorityIsRefused) {
    const auto file = folder.file("Update.settings");
    UpdateChecker checker(testOptions(address("127.0.0.1"), file, opened));
    ASSERT_TRUE(waitUntil([&] { return checker.hasFinished(); }, 15000));
    EXPECT_EQ(checker.latest().first, "");
    // It did ask: the time of the check is stored.
    EXPECT_TRUE(readStored(file).lastCheck.isNotEmpty());
    EXPECT_TRUE(readStored(file).version.isEmpty());
}

TEST_F(UpdateCheckHttps, ATrustedAuthorityIsAcceptedOnlyForTheCertificatesHost) {
    struct Case {
        const char* host;
        juce::String notice;
    };
    const Case cases[] = {
        {"127.0.0.1", "1.4.8 " + juce::String(kDownloadLink)},
        // The certificate names 127.0.0.1, not localhost.
        {"localhost", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        TemporaryFolder caseFolder;
        EXPECT_EQ(probeTrustingTheTestAuthority(address(c.host), caseFolder.file("Update.settings")), c.notice);
    }
}

} // namespace
} // namespace halden
