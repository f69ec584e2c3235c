// The standalone following JACK's transport: a dummy JACK server of the
// test's own, a client that moves the transport (and, in one case, keeps
// bars, beats and tempo as the timebase master), and the processor run in a
// JACK process callback as the application's device runs it.
#include "JackTransport.h"
#include "SequencerTestSupport.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/transport.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace halden {
namespace {

// Asks until the answer comes, for a few seconds at most: each question
// waits on the server, never on a guess of how long it takes.
template <typename Ask> bool waitFor(Ask&& ask) {
    for (int i = 0; i < 2000; ++i) {
        if (ask())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ask();
}

extern "C" void ignoreJackMessage(const char*) {}

// A dummy server at 48 kHz with 256-frame periods under the first free name
// of the few fixed ones the host tests use too: JACK's registry holds eight
// servers and gives a dead server's entry back only to one of the same name.
class DummyJackServer {
  public:
    DummyJackServer() {
        // The client library says so on standard error each time a server is not there.
        jack_set_error_function(ignoreJackMessage);
        jack_set_info_function(ignoreJackMessage);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        for (const char* name : {"korvo-test-0", "korvo-test-1", "korvo-test-2", "korvo-test-3"}) {
            if (answers(name))
                continue; // someone else's
            pid_ = ::fork();
            if (pid_ == 0) {
                // Only what is safe between fork and exec in a program with threads.
                const int quiet = ::open("/dev/null", O_WRONLY);
                ::dup2(quiet, 1);
                ::dup2(quiet, 2);
                ::execlp("jackd", "jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256",
                         static_cast<char*>(nullptr));
                ::_exit(127);
            }
            // Up once it answers; a server that took the name first makes this one end.
            bool ended = false;
            waitFor([&] {
                ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
                return ended || answers(name);
            });
            if (ended) {
                pid_ = -1;
                continue;
            }
            ready_ = answers(name);
            if (ready_) {
                name_ = name;
                return;
            }
            kill();
        }
    }
    ~DummyJackServer() { kill(); }

    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }

  private:
    static bool answers(const char* name) {
        jack_status_t status{};
        auto* probe =
            jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name);
        if (probe != nullptr)
            jack_client_close(probe);
        return probe != nullptr;
    }

    std::string name_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// A JACK client that runs the processor in its process callback and keeps
// the transport frame of the first note the processor sends.
class ProcessorClient {
  public:
    ProcessorClient(const std::string& server, KorvoProcessor& processor) : processor_(processor) {
        jack_status_t status{};
        client_ = jack_client_open("korvo under test", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                   &status, server.c_str());
        if (client_ == nullptr)
            return;
        processor_.prepareToPlay(jack_get_sample_rate(client_), static_cast<int>(jack_get_buffer_size(client_)));
        buffer_.setSize(2, static_cast<int>(jack_get_buffer_size(client_)));
        midi_.ensureSize(4096);
        jack_set_process_callback(client_, &ProcessorClient::process, this);
        jack_activate(client_);
    }
    ~ProcessorClient() {
        if (client_ != nullptr) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    bool open() const { return client_ != nullptr; }
    // The transport frame of the first note, -1 until one is sent.
    int64_t firstNoteFrame() const { return firstNote_.load(); }
    double tempo() const { return tempo_.load(); }
    int blocks() const { return blocks_.load(); }

  private:
    static int process(jack_nframes_t frames, void* self) {
        auto& c = *static_cast<ProcessorClient*>(self);
        jack_position_t where{};
        jack_transport_query(c.client_, &where);
        c.midi_.clear();
        c.processor_.processBlock(c.buffer_, c.midi_);
        for (const auto m : c.midi_)
            if (m.numBytes == 3 && (m.data[0] & 0xF0) == 0x90 && m.data[2] > 0 && c.firstNote_.load() < 0)
                c.firstNote_.store(static_cast<int64_t>(where.frame) + m.samplePosition);
        c.tempo_.store(c.processor_.sequencer().effectiveTempo());
        c.blocks_.fetch_add(1);
        (void)frames;
        return 0;
    }

    KorvoProcessor& processor_;
    jack_client_t* client_ = nullptr;
    juce::AudioBuffer<float> buffer_;
    juce::MidiBuffer midi_;
    std::atomic<int64_t> firstNote_{-1};
    std::atomic<double> tempo_{0.0};
    std::atomic<int> blocks_{0};
};

// A client that moves the transport and may keep bars and beats at a tempo
// of its own, in 4/4.
class TransportDriver {
  public:
    explicit TransportDriver(const std::string& server) {
        jack_status_t status{};
        client_ = jack_client_open("transport driver", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                   &status, server.c_str());
        if (client_ != nullptr)
            jack_activate(client_);
    }
    ~TransportDriver() {
        if (client_ != nullptr) {
            jack_release_timebase(client_);
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    bool open() const { return client_ != nullptr; }

    void keepBarsAndBeats(double bpm) {
        timebaseTempo().store(bpm);
        jack_set_timebase_callback(client_, 0, &TransportDriver::timebase, nullptr);
    }
    void locate(jack_nframes_t frame) { jack_transport_locate(client_, frame); }
    void start() { jack_transport_start(client_); }
    void stop() { jack_transport_stop(client_); }
    jack_transport_state_t state(jack_position_t* where = nullptr) {
        jack_position_t p{};
        return jack_transport_query(client_, where != nullptr ? where : &p);
    }

  private:
    // The timebase callback runs on the client's own thread, which the
    // library may still be ending after the client is closed: what it reads
    // outlives every driver.
    static std::atomic<double>& timebaseTempo() {
        static std::atomic<double> tempo{120.0};
        return tempo;
    }

    static void timebase(jack_transport_state_t, jack_nframes_t, jack_position_t* p, int, void*) {
        const double bpm = timebaseTempo().load();
        const double beats = static_cast<double>(p->frame) / p->frame_rate * bpm / 60.0;
        const auto whole = static_cast<int64_t>(beats);
        p->valid = JackPositionBBT;
        p->beats_per_bar = 4.0f;
        p->beat_type = 4.0f;
        p->ticks_per_beat = 1920.0;
        p->beats_per_minute = bpm;
        p->bar = static_cast<int32_t>(whole / 4 + 1);
        p->beat = static_cast<int32_t>(whole % 4 + 1);
        p->tick = static_cast<int32_t>((beats - static_cast<double>(whole)) * 1920.0);
        p->bar_start_tick = 0.0;
    }

    jack_client_t* client_ = nullptr;
};

struct Rig {
    DummyJackServer server;
    std::unique_ptr<KorvoProcessor> processor = test::makeProcessor(juce::AudioProcessor::wrapperType_Standalone, true);
    JackTransport transport;
    std::unique_ptr<TransportDriver> driver;

    bool start() {
        if (!server.ready() || !transport.open(server.name()))
            return false;
        driver = std::make_unique<TransportDriver>(server.name());
        processor->setMidiOutput(true);
        processor->setLane({0, 0x1, 0, 16, 3});
        processor->setExternalTransport(&transport);
        return driver->open();
    }
    ~Rig() { processor->setExternalTransport(nullptr); }
};

TEST(JackTransport, BarsAndBeatsStandForQuarterNotes) {
    EXPECT_DOUBLE_EQ(quartersFromBarsAndBeats(1, 1, 0, 1920.0, 4.0f, 4.0f), 0.0);
    EXPECT_DOUBLE_EQ(quartersFromBarsAndBeats(3, 2, 960, 1920.0, 4.0f, 4.0f), 9.5);
    EXPECT_DOUBLE_EQ(quartersFromBarsAndBeats(2, 1, 0, 1920.0, 6.0f, 8.0f), 3.0); // a bar of 6/8
    EXPECT_DOUBLE_EQ(quartersFromBarsAndBeats(1, 3, 5, 0.0, 4.0f, 4.0f), 2.0);    // no ticks per beat: no ticks
}

TEST(JackTransport, StartsAndStopsWithTheTransportAndTheStartsMoveIt) {
    Rig rig;
    ASSERT_TRUE(rig.start());
    ProcessorClient client(rig.server.name(), *rig.processor);
    ASSERT_TRUE(client.open());

    EXPECT_TRUE(waitFor([&] { return client.blocks() > 4; }));
    EXPECT_FALSE(rig.processor->sequencer().runningFlag()) << "the transport stands";
    EXPECT_TRUE(rig.processor->sequencer().hostInfoFlag());

    rig.processor->play(); // the panel's play starts the server's transport
    ASSERT_TRUE(waitFor([&] { return rig.driver->state() == JackTransportRolling; }));
    EXPECT_TRUE(waitFor([&] { return rig.processor->sequencer().runningFlag(); }));

    rig.driver->stop(); // another client stops it
    ASSERT_TRUE(waitFor([&] { return rig.driver->state() == JackTransportStopped; }));
    EXPECT_TRUE(waitFor([&] { return !rig.processor->sequencer().runningFlag(); }));
}

TEST(JackTransport, TheFirstStepFallsOnTheTransportsBar) {
    struct Case {
        const char* what;
        double bpm; // 0: the transport keeps frames only, the pattern's 120 BPM counts
        jack_nframes_t barStart;
    };
    const Case cases[] = {
        {"frames only, the second bar at 120 BPM", 0.0, 96000},
        {"bars and beats at 100 BPM, the third bar", 100.0, 230400},
    };
    for (const auto& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.start()) << c.what;
        if (c.bpm > 0.0)
            rig.driver->keepBarsAndBeats(c.bpm);
        rig.driver->locate(c.barStart);
        ASSERT_TRUE(waitFor([&] {
            jack_position_t where{};
            rig.driver->state(&where);
            return where.frame == c.barStart;
        })) << c.what;
        ProcessorClient client(rig.server.name(), *rig.processor);
        ASSERT_TRUE(client.open());
        rig.driver->start();
        ASSERT_TRUE(waitFor([&] { return client.firstNoteFrame() >= 0; })) << c.what;
        // Within a millisecond at 48 kHz.
        EXPECT_NEAR(static_cast<double>(client.firstNoteFrame()), c.barStart, 48.0) << c.what;
        std::printf("%s: first step at frame %lld\n", c.what, static_cast<long long>(client.firstNoteFrame()));
        EXPECT_NEAR(client.tempo(), c.bpm > 0.0 ? c.bpm : 120.0, 0.1) << c.what;
    }
}

TEST(JackTransport, AServerThatGoesAwayLeavesTheProcessorItsOwnTransport) {
    Rig rig;
    ASSERT_TRUE(rig.start());
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    rig.processor->prepareToPlay(48000.0, 256);
    rig.processor->processBlock(buffer, midi);
    EXPECT_TRUE(rig.processor->sequencer().hostInfoFlag());

    rig.driver.reset();
    rig.server.kill();
    ASSERT_TRUE(waitFor([&] { return !rig.transport.isOpen(); }));
    EXPECT_FALSE(rig.transport.start());
    rig.processor->play();
    rig.processor->processBlock(buffer, midi);
    EXPECT_FALSE(rig.processor->sequencer().hostInfoFlag());
    EXPECT_TRUE(rig.processor->sequencer().runningFlag()) << "plays on its own";
}

} // namespace
} // namespace halden
