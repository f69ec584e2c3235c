/*
 * Decides from the text of a parsed request whether to refuse it, serve a page or open a
 * WebSocket. checkRequest() runs its tests in a fixed order and returns at the first that fails,
 * so the refusals before the token test carry an empty path and query and later verdicts carry
 * both. The other functions answer single questions about a header or the query for it. Nothing
 * here keeps state, and the views in a verdict last only as long as the target's text.
 */
#include "RequestChecks.h"

#include <cstddef>
#include <string>

namespace halden::panelserver {

namespace {

// Folds A to Z by arithmetic, so the result does not depend on the process's locale.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string loopbackAuthority(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

std::string localhostAuthority(std::uint16_t port) { return "localhost:" + std::to_string(port); }

} // namespace

bool sameSecret(std::string_view given, std::string_view secret) {
    if (given.size() != secret.size())
        return false;
    // A differing bit stays set through the later ORs. Being volatile, each step has to be carried
    // out, so the compiler may not cut the loop short.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < secret.size(); ++i)
        difference = static_cast<unsigned char>(
            difference | (static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(secret[i])));
    return difference == 0;
}

bool queryHasToken(std::string_view query, std::string_view token) {
    int found = 0;
    bool matches = false;
    while (true) {
        // For "a=1&token=ab" the first pass takes "a=1" and the second "token=ab". On the last
        // parameter find() gives npos, and substr() then takes all that remains.
        const std::size_t end = query.find('&');
        const std::string_view parameter = query.substr(0, end);
        const std::size_t equals = parameter.find('=');
        if (parameter.substr(0, equals) == "token") {
            // The scan goes on after a match, so "token=ab&token=ab" ends with found at 2 and is
            // refused even though both values are right.
            ++found;
            // A bare "token" without '=' still counts as a parameter, with an empty value.
            const std::string_view value =
                equals == std::string_view::npos ? std::string_view{} : parameter.substr(equals + 1);
            matches = sameSecret(value, token);
        }
        if (end == std::string_view::npos)
            break;
        query.remove_prefix(end + 1);
    }
    return found == 1 && matches;
}

bool hostNamesServer(std::string_view host, std::uint16_t port) {
    const std::string lower = lowerCase(host);
    return lower == loopbackAuthority(port) || lower == localhostAuthority(port);
}

bool originIsServer(std::string_view origin, std::uint16_t port) {
    return origin == "http://" + loopbackAuthority(port) || origin == "http://" + localhostAuthority(port);
}

RequestVerdict checkRequest(const RequestFacts& request, std::uint16_t port, std::string_view token) {
    const bool keepAlive = request.keepAlive;
    if (request.method != "GET" && request.method != "HEAD")
        return {RequestOutcome::methodNotAllowed, keepAlive, {}, {}};
    if (request.hosts.size() != 1 || !hostNamesServer(request.hosts.front(), port))
        return {RequestOutcome::forbidden, keepAlive, {}, {}};
    const std::string_view target = request.target;
    if (target.empty() || target.front() != '/')
        return {RequestOutcome::badRequest, false, {}, {}};
    const std::size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const std::string_view query = mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
    // A refused upgrade ends its connection: the client expected to leave
    // HTTP behind, so what it sends next need not be a request.
    if (!queryHasToken(query, token))
        return {RequestOutcome::forbidden, keepAlive && !request.webSocketUpgrade, path, query};
    if (!request.webSocketUpgrade)
        return {RequestOutcome::servePage, keepAlive, path, query};
    // The query is already split off, so "/socket?token=ab" matches here while "/socket/" does
    // not.
    if (path != kSocketPath)
        return {RequestOutcome::notFound, false, path, query};
    // Browsers send an Origin with a WebSocket handshake, which is how a page from another site is
    // told apart; a request with none is refused too.
    if (request.origins.size() != 1 || !originIsServer(request.origins.front(), port))
        return {RequestOutcome::forbidden, false, path, query};
    return {RequestOutcome::openWebSocket, false, path, query};
}

} // namespace halden::panelserver
