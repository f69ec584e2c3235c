/*
 * Draws 16 bytes from the kernel with getrandom and spells them as hex digits; ServerCore calls it
 * while constructing, so a failure here leaves that constructor as an exception.
 */
#include "RandomToken.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <system_error>

namespace halden::panelserver {

std::string randomToken() {
    std::array<unsigned char, 16> bits{};
    std::size_t filled = 0;
    while (filled < bits.size()) {
        const ssize_t got = ::getrandom(bits.data() + filled, bits.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        // getrandom may return fewer bytes than asked for, so the next call carries on from this
        // offset.
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bits.size() * 2);
    for (const unsigned char b : bits) {
        // High half first: the byte 0x3a becomes "3a".
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0f]);
    }
    return text;
}

} // namespace halden::panelserver
