/*
 * Checks the rules that decide whether a request may reach the panel server, using tables of
 * inputs with the expected answer. The first four tests call the comparison functions for secret,
 * query, Host and Origin directly. The last builds whole requests, turns each into a RequestFacts
 * and compares the result of checkRequest with the expected outcome. The tests share one port,
 * token, host and origin, and those constants must agree with each other.
 */
#include "RequestChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace halden::panelserver {
namespace {

// The same number is written out in kHost, kOrigin and many table rows, so changing it here alone
// would make the accepted rows fail.
constexpr std::uint16_t kPort = 41234;
// The tables depend on this text having 32 characters: index 31 is the last one and substr(0, 31)
// is one short. It must also begin with '3', because a query row replaces that character with its
// escape %33, and contain letters, or upperCase would change nothing.
const std::string kToken = "3f9a0c7d1e2b4a6f8c0d2e4f6a8b0c1d";
const std::string kHost = "127.0.0.1:41234";
const std::string kOrigin = "http://127.0.0.1:41234";

// Shifts only a to z and keeps digits, so the result does not depend on the locale. The token
// keeps its length and differs in letter case alone.
std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// The token with one character changed at index.
std::string changedAt(std::size_t index) {
    // The index must be below the token's length, as the write is unchecked.
    std::string text = kToken;
    // Picking '1' when the character is already '0' guarantees a difference. Index 0 turns '3'
    // into '0', while index 4 turns '0' into '1'.
    text[index] = text[index] == '0' ? '1' : '0';
    return text;
}

// The changed characters sit at the start, the middle and the end, so a comparison that skips
// either end or stops halfway is caught. The rows of 31, 33 and 64 characters fail on length
// although their shared part matches. The row of 32 zero bytes has the right length and must fail
// on content.
TEST(RequestChecksTest, SameSecretNeedsEveryByteAndTheLength) {
    const struct {
        std::string given;
        bool same;
    } cases[] = {
        {kToken, true},
        {changedAt(0), false},
        {changedAt(16), false},
        {changedAt(31), false},
        {kToken.substr(0, 31), false},
        {kToken + "0", false},
        {"", false},
        {upperCase(kToken), false},
        // The same bytes over a longer text must not pass on the shared part.
        {kToken + kToken, false},
        {std::string(32, '\0'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(sameSecret(c.given, kToken), c.same);
    }
    // Two empty texts count as equal, so sameSecret does not by itself refuse an empty secret.
    // Lengths 1 and 0 differ.
    EXPECT_TRUE(sameSecret("", ""));
    EXPECT_FALSE(sameSecret("a", ""));
}

// The query is cut at '&' only, and empty pieces are tolerated. The name must be exactly "token"
// in lower case, and the value is everything after the first '=', so "token==" yields a value with
// an extra '=' and ";x=1" stays part of the value. A second parameter named token refuses the
// query whichever of the two is right, even when it has no '=' at all.
TEST(RequestChecksTest, QueryMustCarryTheTokenOnceAsSent) {
    const struct {
        std::string query;
        bool allowed;
    } cases[] = {
        {"token=" + kToken, true},
        {"theme=dark&token=" + kToken, true},
        {"token=" + kToken + "&theme=dark", true},
        {"a=1&token=" + kToken + "&b=2", true},
        {"&token=" + kToken + "&", true},
        {"", false},
        {"theme=dark", false},
        {"token", false},
        {"token=", false},
        {"token=" + kToken.substr(0, 31), false},
        {"token=" + kToken + "0", false},
        {"token=" + changedAt(31), false},
        {"token=" + upperCase(kToken), false},
        {"Token=" + kToken, false},
        {"xtoken=" + kToken, false},
        {"tokenx=" + kToken, false},
        {"token==" + kToken, false},
        {"token=" + kToken + ";x=1", false},
        // Not decoded: an escaped character is not the character.
        {"token=%33" + kToken.substr(1), false},
        {"token=" + kToken + "&token=" + kToken, false},
        {"token=" + kToken + "&token=" + changedAt(0), false},
        {"token=" + changedAt(0) + "&token=" + kToken, false},
        {"token&token=" + kToken, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(queryHasToken(c.query, kToken), c.allowed);
    }
}

TEST(RequestChecksTest, HostMustNameTheServerWithItsPort) {
    const struct {
        std::string host;
        // Each row brings its own port, which lets the table try both ends of the range, 1 and
        // 65535, and port 80 with the port left out.
        std::uint16_t port;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:41234", kPort, true},
        {"localhost:41234", kPort, true},
        {"LOCALHOST:41234", kPort, true},
        {"LocalHost:41234", kPort, true},
        {"127.0.0.1:65535", 65535, true},
        {"localhost:1", 1, true},
        {"127.0.0.1:41235", kPort, false},
        {"127.0.0.1:4123", kPort, false},
        {"127.0.0.1:041234", kPort, false},
        {"127.0.0.1:41234 ", kPort, false},
        {"127.0.0.1:41234.evil.example", kPort, false},
        // Without a port even where the port is the scheme's default.
        {"127.0.0.1", kPort, false},
        {"localhost", 80, false},
        {"127.0.0.1:", kPort, false},
        {":41234", kPort, false},
        {"", kPort, false},
        {"127.0.0.2:41234", kPort, false},
        {"[::1]:41234", kPort, false},
        {"localhost.:41234", kPort, false},
        {"evil.example:41234", kPort, false},
        {"localhost.evil.example:41234", kPort, false},
        {"evil.localhost:41234", kPort, false},
    };
    for (const auto& c : cases) {
        // The port is part of the trace because the answer depends on both values.
        SCOPED_TRACE(c.host + " on " + std::to_string(c.port));
        EXPECT_EQ(hostNamesServer(c.host, c.port), c.allowed);
    }
}

// Unlike the Host check, this one respects letter case and compares the whole text: scheme, name
// and port, with no trailing slash. Browsers send the word "null" for a page without a usable
// origin, and that is refused like an empty value.
TEST(RequestChecksTest, OriginMustBeTheServersOwnPageExactly) {
    const struct {
        std::string origin;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:41234", true},
        {"http://localhost:41234", true},
        // Browsers send origins in lower case; nothing else is accepted.
        {"http://LOCALHOST:41234", false},
        {"HTTP://127.0.0.1:41234", false},
        {"https://127.0.0.1:41234", false},
        {"ws://127.0.0.1:41234", false},
        {"http://127.0.0.1:41235", false},
        {"http://127.0.0.1", false},
        {"http://127.0.0.1:41234/", false},
        {"127.0.0.1:41234", false},
        {"http://evil.example:41234", false},
        {"http://localhost.evil.example:41234", false},
        {"null", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(originIsServer(c.origin, kPort), c.allowed);
    }
}

// A request as the tests write it; RequestFacts only views these strings.
struct Request {
    // The defaults describe an acceptable GET apart from the target, so a case changes only what
    // it is about.
    std::string method = "GET";
    std::string target;
    // A list, because a header can be absent or repeated. The verdict cases use zero, one and two
    // entries, and only exactly one can pass.
    std::vector<std::string> hosts{kHost};
    std::vector<std::string> origins;
    bool upgrade = false;
    bool keepAlive = true;

    // This and the next three modifiers return the object itself, so they can be chained on the
    // temporary from page() or socket(). The table copies the result before that temporary ends.
    Request& withMethod(std::string text) {
        method = std::move(text);
        return *this;
    }
    Request& withHosts(std::vector<std::string> values) {
        hosts = std::move(values);
        return *this;
    }
    Request& withOrigins(std::vector<std::string> values) {
        origins = std::move(values);
        return *this;
    }
    Request& closing() {
        keepAlive = false;
        return *this;
    }

    // The result points into this object's strings, so the Request must outlive it and stay
    // unchanged. Calling this on a temporary and keeping the result would leave dangling views.
    RequestFacts facts() const {
        RequestFacts facts;
        facts.method = method;
        facts.target = target;
        facts.hosts.assign(hosts.begin(), hosts.end());
        facts.origins.assign(origins.begin(), origins.end());
        facts.webSocketUpgrade = upgrade;
        facts.keepAlive = keepAlive;
        return facts;
    }
};

// A plain page request: no Origin, no upgrade, connection kept alive.
Request page(std::string target) {
    Request request;
    request.target = std::move(target);
    return request;
}

// Starts from page() and adds the server's own Origin and the upgrade flag. keepAlive stays true,
// so a refusal expected to end the connection shows that the checks decided it, not the request.
Request socket(std::string target) {
    Request request = page(std::move(target));
    request.origins = {kOrigin};
    request.upgrade = true;
    return request;
}

// Not every field counts for every outcome: path and query are compared for servePage only, and
// keepAlive is skipped for openWebSocket.
struct Expected {
    RequestOutcome outcome;
    bool keepAlive;
    // For servePage: what the page callback is given.
    std::string path;
    std::string query;
};

Expected serve(std::string path, std::string query, bool keepAlive = true) {
    return {RequestOutcome::servePage, keepAlive, std::move(path), std::move(query)};
}

Expected refuse(RequestOutcome outcome, bool keepAlive) { return {outcome, keepAlive, {}, {}}; }

// The false is a filler, since the loop does not compare keepAlive for an opened socket.
Expected openSocket() { return {RequestOutcome::openWebSocket, false, {}, {}}; }

// The checks run in the order method, Host, target form, token, then path and Origin for a socket.
// Rows that break two rules at once pin that order: a POST without Host is methodNotAllowed,
// target "*" with a foreign host is forbidden, and a socket on the wrong path without Origin is
// notFound. Method and Host refusals keep the request's own keepAlive, even for an upgrade. A
// malformed target always ends the connection, and from the token check on a refused upgrade does
// too.
TEST(RequestChecksTest, EachRequestGetsItsVerdictInOrder) {
    using enum RequestOutcome;
    const std::string withToken = "token=" + kToken;
    const std::string index = "/index.html?" + withToken;
    const std::string socketTarget = "/socket?" + withToken;
    const struct {
        std::string name;
        Request request;
        Expected expected;
    } cases[] = {
        // Pages.
        {"page", page(index), serve("/index.html", withToken)},
        {"head", page(index).withMethod("HEAD"), serve("/index.html", withToken)},
        {"page closing", page(index).closing(), serve("/index.html", withToken, false)},
        {"root", page("/?" + withToken), serve("/", withToken)},
        {"more query", page("/x/?theme=dark&" + withToken), serve("/x/", "theme=dark&" + withToken)},
        {"split at the first mark", page("/a?b?c&" + withToken), serve("/a", "b?c&" + withToken)},
        {"by name, any case", page(index).withHosts({"LocalHost:41234"}), serve("/index.html", withToken)},
        {"socket path without upgrade", page(socketTarget), serve("/socket", withToken)},
        {"page ignores origin", page(index).withOrigins({"http://evil.example"}), serve("/index.html", withToken)},
        // The method comes first.
        {"post", page(index).withMethod("POST"), refuse(methodNotAllowed, true)},
        {"post closing", page(index).withMethod("POST").closing(), refuse(methodNotAllowed, false)},
        {"lower-case get", page(index).withMethod("get"), refuse(methodNotAllowed, true)},
        {"options", page(index).withMethod("OPTIONS"), refuse(methodNotAllowed, true)},
        {"post without host", page(index).withMethod("POST").withHosts({}), refuse(methodNotAllowed, true)},
        // Then the Host.
        {"no host", page(index).withHosts({}), refuse(forbidden, true)},
        {"two hosts", page(index).withHosts({kHost, kHost}), refuse(forbidden, true)},
        {"foreign host", page(index).withHosts({"evil.example:41234"}), refuse(forbidden, true)},
        {"other port", page(index).withHosts({"127.0.0.1:41235"}), refuse(forbidden, true)},
        {"foreign host closing", page(index).withHosts({"evil.example"}).closing(), refuse(forbidden, false)},
        {"foreign host before target", page("*").withHosts({"evil.example"}), refuse(forbidden, true)},
        {"socket to foreign host", socket(socketTarget).withHosts({"evil.example:41234"}), refuse(forbidden, true)},
        // Then the target's form; the connection ends.
        {"asterisk", page("*"), refuse(badRequest, false)},
        {"empty target", page(""), refuse(badRequest, false)},
        {"absolute target", page("http://" + kHost + index), refuse(badRequest, false)},
        // Then the token.
        {"no token", page("/index.html"), refuse(forbidden, true)},
        {"wrong token", page("/index.html?token=" + changedAt(5)), refuse(forbidden, true)},
        {"short token", page("/index.html?token=" + kToken.substr(0, 31)), refuse(forbidden, true)},
        {"token in the path", page("/" + withToken), refuse(forbidden, true)},
        {"no token closing", page("/index.html").closing(), refuse(forbidden, false)},
        {"socket without token", socket("/socket"), refuse(forbidden, false)},
        {"socket without token, wrong path", socket("/index.html"), refuse(forbidden, false)},
        // Then, for a WebSocket, the path and the Origin; a refusal ends
        // the connection.
        {"socket", socket(socketTarget), openSocket()},
        {"socket by name", socket(socketTarget).withHosts({"localhost:41234"}).withOrigins({"http://localhost:41234"}),
         openSocket()},
        {"socket elsewhere", socket(index), refuse(notFound, false)},
        {"socket under the path", socket("/socket/?" + withToken), refuse(notFound, false)},
        {"socket in capitals", socket("/SOCKET?" + withToken), refuse(notFound, false)},
        {"socket elsewhere without origin", socket(index).withOrigins({}), refuse(notFound, false)},
        {"no origin", socket(socketTarget).withOrigins({}), refuse(forbidden, false)},
        {"two origins", socket(socketTarget).withOrigins({kOrigin, kOrigin}), refuse(forbidden, false)},
        {"foreign origin", socket(socketTarget).withOrigins({"http://evil.example:41234"}), refuse(forbidden, false)},
        {"null origin", socket(socketTarget).withOrigins({"null"}), refuse(forbidden, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The facts view strings owned by the table row, which stays alive for the whole loop
        // body.
        const RequestFacts facts = c.request.facts();
        const RequestVerdict verdict = checkRequest(facts, kPort, kToken);
        EXPECT_EQ(verdict.outcome, c.expected.outcome);
        // An accepted WebSocket leaves HTTP: keeping alive means nothing.
        if (c.expected.outcome != openWebSocket) {
            EXPECT_EQ(verdict.keepAlive, c.expected.keepAlive);
        }
        // The path ends at the first '?' and the query is all that follows: "/a?b?c&token=..."
        // gives "/a" and "b?c&token=...".
        if (c.expected.outcome == servePage) {
            EXPECT_EQ(verdict.path, c.expected.path);
            EXPECT_EQ(verdict.query, c.expected.query);
        }
    }
}

} // namespace
} // namespace halden::panelserver
