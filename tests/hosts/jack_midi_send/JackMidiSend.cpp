// Sends MIDI messages once through a JACK MIDI output, as a controller
// would: registers client NAME with the port "out", waits until the port is
// connected, writes every message in one period, a frame apart, and exits
// once the period after it has run (the messages were delivered by then).
// Usage: korvo_jack_midi_send NAME HEX... (a message as hex bytes: b00740)
#include <jack/jack.h>
#include <jack/midiport.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<unsigned char>> messages;
jack_port_t* port = nullptr;
std::atomic<int> periodsSinceSent{-1};
sem_t done;

int process(jack_nframes_t frames, void*) {
    void* buffer = jack_port_get_buffer(port, frames);
    jack_midi_clear_buffer(buffer);
    const int since = periodsSinceSent.load();
    if (since < 0 && jack_port_connected(port) > 0) {
        jack_nframes_t at = 0;
        for (const auto& m : messages)
            jack_midi_event_write(buffer, at++ % frames, m.data(), m.size());
        periodsSinceSent.store(0);
    } else if (since == 0) {
        periodsSinceSent.store(1);
        sem_post(&done);
    }
    return 0;
}

bool parse(const char* hex, std::vector<unsigned char>& bytes) {
    const std::string text(hex);
    if (text.empty() || text.size() % 2 != 0 || text.size() > 6)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2)
            return false;
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: korvo_jack_midi_send NAME HEX...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        std::vector<unsigned char> bytes;
        if (!parse(argv[i], bytes)) {
            std::fprintf(stderr, "not a message: %s\n", argv[i]);
            return 2;
        }
        messages.push_back(bytes);
    }
    jack_status_t status{};
    jack_client_t* client = jack_client_open(argv[1], JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(stderr, "no JACK server\n");
        return 1;
    }
    sem_init(&done, 0, 0);
    port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port == nullptr || jack_set_process_callback(client, process, nullptr) != 0 || jack_activate(client) != 0) {
        std::fprintf(stderr, "could not start the client\n");
        jack_client_close(client);
        return 1;
    }
    // Only a fault takes this long: the test connects the port at once.
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 120;
    int waited = 0;
    while ((waited = sem_timedwait(&done, &deadline)) != 0 && errno == EINTR) {
    }
    jack_deactivate(client);
    jack_client_close(client);
    if (waited != 0) {
        std::fprintf(stderr, "the port was not connected\n");
        return 1;
    }
    return 0;
}
