#include "platform/http_exchange.h"

#include "platform/thread.h"

#include "support/http_test_server.h"
#include "support/table.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <future>
#include <thread>

using namespace korvane::platform;
using namespace korvane::test;

namespace
{

constexpr HttpTimeouts kPatient{10000, 10000, 10000, 10000};
const std::string kDigest =
    "WWW-Authenticate: Digest realm=\"camera, front\", nonce=\"n1\", qop=\"auth\"\r\n";
const std::string kBasic = "WWW-Authenticate: Basic realm=\"camera\"\r\n";

/// One exchange and what came of it.
struct Answer
{
    HttpError error = HttpError::kNone, bodyError = HttpError::kNone;
    std::uint32_t status = 0, length = 0;
    std::string body;
    HttpOfferedSchemes offered;
};

Answer Complete(HttpExchange& exchange)
{
    Answer answer;
    answer.error = exchange.Send();
    if (answer.error != HttpError::kNone)
        return answer;
    answer.status = exchange.StatusCode();
    answer.length = exchange.ContentLength();
    answer.offered = exchange.Offered();
    std::uint8_t block[10000];
    std::uint32_t count = 0;
    while ((answer.bodyError = exchange.Read(block, sizeof block, count)) == HttpError::kNone && count != 0)
        answer.body.append(block, block + count);
    return answer;
}

class HttpExchanges : public ::testing::Test
{
protected:
    void Serve(HttpTestServer::Script script, bool tls = false, const HttpTimeouts& timeouts = kPatient)
    {
        server_ = std::make_unique<HttpTestServer>(std::move(script), tls);
        device_.userAgent = "Agent/1.0";
        device_.timeouts = timeouts;
        Connect("127.0.0.1", server_->Port());
        plan_.method = "GET";
        plan_.target = "/x";
        plan_.secure = tls;
        plan_.ignoreCertificateErrors = tls;
    }

    void Connect(const std::string& host, std::uint16_t port)
    {
        device_.host = host;
        device_.port = port;
        connection_ = ConnectHttp(device_);
    }

    void LogIn(const std::string& user, const std::string& password) // answered underneath
    {
        device_.service = HttpService::kWinINet;
        device_.user = user;
        device_.password = password;
        connection_ = ConnectHttp(device_);
    }

    std::shared_ptr<HttpExchange> Open() { return std::make_shared<HttpExchange>(connection_, plan_); }

    Answer Get(const std::string& target = "/x")
    {
        plan_.target = target;
        return Complete(*Open());
    }

    std::unique_ptr<HttpTestServer> server_;
    HttpDevice device_;
    std::shared_ptr<HttpConnection> connection_;
    HttpPlan plan_;
};

auto Always(std::string response)
{
    return [response = std::move(response)](TestHttpPeer& peer, const TestHttpRequest&)
    { return peer.Send(response); };
}

TEST_F(HttpExchanges, EscapesTargets)
{
    Serve(Always(HttpTestServer::Response(200)));
    for (const auto& [target, raw, wire] : Table<const char*, bool, const char*>{
             {"/a b?c d=\xE4&e=%41#1", false, "/a%20b?c%20d=%E4&e=%41%231"},
             {"/a b?c d=\xE4&e=%41#1", true, "/a%20b?c d=\xE4&e=%41#1"},
             {"/a?b=\xE4", true, "/a?b=\xE4"},
             {"/../a/./b", false, "/../a/./b"},
             {"a?\r\nX: 1", false, "/a?%0D%0AX:%201"},
         })
    {
        plan_.rawQuery = raw;
        EXPECT_EQ(Get(target).status, 200u);
        EXPECT_EQ(server_->Requests().back().target, wire);
    }
    plan_.rawQuery = true;
    EXPECT_EQ(Get("/a?\r\nX: 1").error, HttpError::kInvalidUrl);
    EXPECT_EQ(Get("").error, HttpError::kInvalidUrl);
    for (const char* method : {"", "GET /y"})
    {
        plan_.method = method;
        EXPECT_EQ(Get().error, HttpError::kInvalidUrl);
    }
    plan_.method = "GET";
    plan_.headers = {"none"};
    EXPECT_EQ(Get().error, HttpError::kInvalidUrl);
    plan_.headers.clear();
    device_.user = "root";
    Connect("127.0.0.1", server_->Port());
    plan_.scheme = HttpScheme::kPassport;
    EXPECT_EQ(Get().error, HttpError::kInvalidUrl);
    plan_.scheme = HttpScheme::kNone;
    Connect("a b@c/d", 80);
    EXPECT_EQ(Get().error, HttpError::kInvalidUrl);
}

TEST_F(HttpExchanges, TellsTheOfferedSchemesInTheirOrder)
{
    using Scheme = HttpScheme;
    const auto bit = [](Scheme scheme) { return static_cast<std::uint32_t>(scheme); };
    const std::uint32_t both = bit(Scheme::kBasic) | bit(Scheme::kDigest);
    for (const auto& [name, status, headers, schemes, first] :
         Table<const char*, int, std::string, std::uint32_t, Scheme>{
             {"two headers", 401, kBasic + kDigest, both, Scheme::kBasic},
             {"one list", 401,
              "WWW-Authenticate: Digest realm=\"a, NTLM \\\", NTLM\" , nonce=\"Basic\",basic realm=x\r\n",
              both, Scheme::kDigest},
             {"unknown ones first", 401, "WWW-Authenticate: Negotiate, Passport1.4 x=y, NTLM\r\n",
              bit(Scheme::kNtlm), Scheme::kNtlm},
             {"a proxy's", 407, "Proxy-Authenticate: Basic realm=\"x\"\r\n", bit(Scheme::kBasic),
              Scheme::kBasic},
             {"none", 401, "", 0, Scheme::kNone},
             {"not a refusal", 200, kBasic, 0, Scheme::kNone},
             {"broken", 401, "WWW-Authenticate: ,,= =Basic \"\r\n", 0, Scheme::kNone},
         })
    {
        SCOPED_TRACE(name);
        Serve(Always(HttpTestServer::Response(status, "", headers)));
        const Answer answer = Get();
        EXPECT_EQ(answer.status, static_cast<std::uint32_t>(status));
        EXPECT_EQ(answer.offered.schemes, schemes);
        EXPECT_EQ(answer.offered.first, first);
        EXPECT_EQ(answer.offered.byProxy, status == 407);
    }
}

TEST_F(HttpExchanges, AnswersUnderneathWhateverIsAsked)
{
    std::atomic<bool> wantsBasic{false};
    Serve(
        [&](TestHttpPeer& peer, const TestHttpRequest& request)
        {
            const bool isIn = wantsBasic ? request.Header("Authorization") == "Basic cm9vdDpzZWNyZXQ="
                                         : request.HasDigest("root", "secret", "n1");
            const std::string challenge = wantsBasic ? kBasic : kBasic + kDigest;
            return peer.Send(isIn ? HttpTestServer::Response(200, "in")
                                  : HttpTestServer::Response(401, "out", challenge));
        });
    LogIn("root", "secret");
    EXPECT_EQ(Get().body, "in");
    EXPECT_EQ(server_->Requests().size(), 2u);
    EXPECT_EQ(Get().body, "in"); // what was asked for is remembered
    EXPECT_EQ(server_->Requests().size(), 3u);
    wantsBasic = true; // somebody has set the camera to another scheme
    EXPECT_EQ(Get().body, "in");
    EXPECT_EQ(Get().body, "in");
    EXPECT_EQ(server_->Connections(), 1);

    LogIn("root", "wrong");
    EXPECT_EQ(Get().status, 401u);
    LogIn("", "");
    EXPECT_EQ(Get().status, 401u);
    EXPECT_EQ(server_->Requests().back().Header("Authorization"), "");
    server_.reset(); // before what its script uses
}

TEST_F(HttpExchanges, BoundsWhatItSendsToADeviceThatTakesNoNonce)
{
    // Each refusal gives a new nonce. What the refusals say of "stale" from the first one on: "s" true, "-"
    // nothing; the last one counts on. `right` is the number of the nonce that is taken, 0 for none.
    for (const auto& [name, isRemembered, stale, right, requests, status] :
         Table<const char*, bool, std::string, std::size_t, std::size_t, std::uint32_t>{
             {"a wrong password", false, "-", 0, 2, 401u},
             {"stale for ever", false, "s", 0, 3, 401u},
             {"the nonce was too old at once", false, "s", 2, 3, 200u},
             {"a nonce for one request", true, "-", 2, 3, 200u},
             {"the same, and it says so", true, "s", 1, 2, 200u},
             {"one more nonce", true, "s", 2, 3, 200u},
             {"remembered, stale for ever", true, "s", 0, 3, 401u},
             {"remembered, stale later", true, "-s", 0, 4, 401u},
             {"remembered, another password", true, "-", 0, 3, 401u},
             {"remembered, stale once", true, "s-", 0, 4, 401u},
         })
    {
        SCOPED_TRACE(name);
        std::atomic<bool> takesAll{isRemembered};
        std::size_t refusals = 0;
        const auto nonce = [&] { return "n" + std::to_string(refusals); };
        Serve(
            [&, says = stale, taken = right](TestHttpPeer& peer, const TestHttpRequest& request)
            {
                const bool isRight = request.HasDigest("root", "secret", nonce());
                if (isRight && (takesAll || (taken != 0 && refusals == taken)))
                    return peer.Send(HttpTestServer::Response(200, "in"));
                const bool isStale = says[std::min(refusals, says.size() - 1)] == 's' && !takesAll;
                if (!takesAll)
                    ++refusals;
                return peer.Send(HttpTestServer::Response(401, "out",
                                                          "WWW-Authenticate: Digest realm=\"x\", nonce=\"" +
                                                              nonce() + "\", qop=\"auth\"" +
                                                              (isStale ? ", stale=true\r\n" : "\r\n")));
            });
        LogIn("root", "secret");
        if (isRemembered)
        {
            EXPECT_EQ(Get().status, 200u);
        }
        takesAll = false;
        const std::size_t before = server_->Requests().size();
        EXPECT_EQ(Get().status, status);
        EXPECT_EQ(server_->Requests().size() - before, requests);
        server_.reset(); // before what its script uses
    }
}

TEST_F(HttpExchanges, FollowsRedirectsOnTheDeviceOnly)
{
    // A "*" stands for the server's own port.
    for (const auto& [to, status] : Table<std::string, std::uint32_t>{
             {"/y", 200u},
             {"y", 200u},
             {"http://127.0.0.1:*/y#z", 200u},
             {"http://127.0.0.1:*/ y", 302u}, // to another place, that redirects again
             {"http://LOCALHOST.invalid/y", 302u},
             {"http://127.0.0.2/y", 302u},
             {"http://root:secret@127.0.0.1/y", 302u},
             {"ftp://127.0.0.1/y", 302u},
             {"file:///etc/passwd", 302u},
             {"http://[", 302u},
             {"/x", 302u}, // for ever
         })
    {
        SCOPED_TRACE(to);
        Serve(
            [this, place = to](TestHttpPeer& peer, const TestHttpRequest& request)
            {
                std::string location = place;
                if (const std::size_t star = location.find('*'); star != std::string::npos)
                    location.replace(star, 1, std::to_string(server_->Port()));
                return peer.Send(request.target == "/y"
                                     ? HttpTestServer::Response(200, "there")
                                     : HttpTestServer::Response(302, "", "Location: " + location + "\r\n"));
            });
        plan_.followRedirects = true;
        EXPECT_EQ(Get().status, status);
        plan_.followRedirects = false;
        EXPECT_EQ(Get().status, 302u);
    }
}

TEST_F(HttpExchanges, RefusesACertificateThatNobodyVouchesFor)
{
    Serve(Always(HttpTestServer::Response(200, "in")), true);
    EXPECT_EQ(Get().body, "in");
    plan_.ignoreCertificateErrors = false;
    EXPECT_EQ(Get().error, HttpError::kSecureFailure);
    plan_.secure = false; // plain to a TLS port
    EXPECT_NE(Get().error, HttpError::kNone);
}

TEST_F(HttpExchanges, IgnoresAProxyOfTheEnvironment)
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        setenv(name, "http://127.0.0.1:9", 1); // nobody listens there
    Serve(Always(HttpTestServer::Response(200, "in")));
    EXPECT_EQ(Get().body, "in");
    EXPECT_EQ(server_->Requests().at(0).target, "/x");
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
}

TEST_F(HttpExchanges, ComesThroughWhatServersDoWrong)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const std::string more = "HTTP/1.1 100 Continue\r\n";
    const std::string header = "X-Header: " + std::string(1000, 'x') + "\r\n";
    constexpr auto stays = [](TestHttpPeer&) { return true; };
    constexpr auto closes = [](TestHttpPeer&) { return false; };
    constexpr auto resets = [](TestHttpPeer& peer) { return peer.Reset(), false; };
    using enum HttpError;
    using End = bool (*)(TestHttpPeer&);
    // What it says once, and for ever.
    for (const auto& [name, says, endless, end, error, body, bodyError] :
         Table<const char*, std::string, std::string, End, HttpError, const char*, HttpError>{
             {"a short body", ok + "Content-Length: 9\r\n\r\nabc", "", closes, kNone, "abc", kConnection},
             {"a long body", ok + "Content-Length: 3\r\n\r\nabcdef", "", stays, kNone, "abc", kNone},
             {"no length", "HTTP/1.0 200 OK\r\n\r\nabc", "", closes, kNone, "abc", kNone},
             {"a trailer", chunked + "3\r\nabc\r\n2;x=y\r\nde\r\n0\r\nContent-Length: 77\r\n\r\n", "", stays,
              kNone, "abcde", kNone},
             {"a chunk that lies", chunked + "zz\r\nabc\r\n", "", stays, kNone, "", kConnection},
             {"an interim response", more + "\r\n" + HttpTestServer::Response(200, "abc"), "", stays, kNone,
              "abc", kNone},
             {"no HTTP", std::string(5000, '\xFF'), "", closes, kInvalidResponse, "", kNone},
             {"nothing, and closed", "", "", closes, kConnection, "", kNone},
             {"a reset", "", "", resets, kConnection, "", kNone},
             {"half a head, and closed", ok + "Content-Le", "", closes, kInvalidResponse, "", kNone},
             {"headers without end", ok, header, closes, kInvalidResponse, "", kNone},
             {"interim responses without end", "", more + header + "\r\n", closes, kInvalidResponse, "",
              kNone},
         })
    {
        SCOPED_TRACE(name);
        Serve(
            [first = says, more = endless, last = end](TestHttpPeer& peer, const TestHttpRequest&)
            {
                peer.Send(first);
                while (!more.empty() && peer.Send(more))
                    continue;
                return last(peer);
            });
        const Answer answer = Get();
        EXPECT_EQ(answer.error, error);
        EXPECT_EQ(answer.body, body);
        EXPECT_EQ(answer.bodyError, bodyError);
        EXPECT_NE(answer.length, 77u); // a trailer is no header
    }
}

TEST_F(HttpExchanges, BoundsTheHeadAndTheConnection)
{
    Serve([](TestHttpPeer& peer, const TestHttpRequest&)
          { return peer.SendSlowly("HTTP/1.1 200 OK\r\nX-Header: " + std::string(10000, 'x'), 20); },
          false, {10000, 10000, 10000, 300});
    EXPECT_EQ(Get().error, HttpError::kTimeout);

    Serve([](TestHttpPeer& peer, const TestHttpRequest&) { return peer.WaitClosed(); }, false,
          {10000, 10000, 200, 10000});
    EXPECT_EQ(Get().error, HttpError::kTimeout);

    // A TLS handshake that nobody answers belongs to the connection.
    plan_.secure = true;
    const LoopbackListener silent;
    device_.timeouts = {200, 10000, 10000, 10000};
    Connect("127.0.0.1", silent.Port());
    EXPECT_EQ(Get().error, HttpError::kTimeout);

    const std::uint16_t port = server_->Port();
    server_.reset();
    Connect("127.0.0.1", port);
    EXPECT_EQ(Get().error, HttpError::kCannotConnect);
    Connect(std::string(64, 'x') + ".invalid", 80); // no name can be so long
    plan_.secure = false;
    EXPECT_EQ(Get().error, HttpError::kNameNotResolved);
}

TEST_F(HttpExchanges, LetsGoOfWhatAGivenUpThreadUsed)
{
    std::promise<void> isClosed;
    Serve(
        [&](TestHttpPeer& peer, const TestHttpRequest&)
        {
            peer.WaitClosed();
            isClosed.set_value();
            return false;
        });
    struct Context
    {
        std::shared_ptr<HttpExchange> exchange;
        std::atomic<bool> cameBack{false};
    } context{Open()};
    Thread thread;
    ASSERT_TRUE(thread.Start(
        [](void* raw)
        {
            auto& own = *static_cast<Context*>(raw);
            Complete(*std::shared_ptr(own.exchange)); // holds it for ever
            own.cameBack = true;
            return 0u;
        },
        &context, "given up"));
    server_->WaitForRequests(1);
    thread.GiveUp();
    context.exchange->Close(); // while the thread is still inside, or halted on its way back
    isClosed.get_future().wait();
    EXPECT_EQ(thread.Wait(0), WaitResult::kSignalled);
    EXPECT_FALSE(context.cameBack);
    server_.reset(); // before what its script uses
}

TEST_F(HttpExchanges, LeavesSigpipeToTheHost)
{
    // The device ends a TLS connection while the request's body is on its way.
    Serve([](TestHttpPeer& peer, const TestHttpRequest&) { return peer.EndAndReset(), false; }, true);
    const auto previous = std::signal(SIGPIPE, SIG_DFL); // a SIGPIPE ends this process from here on
    const std::vector<std::uint8_t> body(100000, 'b');
    for (int i = 0; i < 20; ++i)
    {
        plan_.method = "PUT";
        plan_.body = body;
        EXPECT_NE(Open()->Send(), HttpError::kNone);
    }
    server_.reset();
    plan_.body = {};
    EXPECT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);

    // Many exchanges end at the same time.
    std::vector<std::jthread> devices;
    for (int i = 0; i < 8; ++i)
    {
        devices.emplace_back(
            [this]
            {
                HttpDevice nobody = device_;
                nobody.port = 1;
                const auto connection = ConnectHttp(nobody);
                for (int j = 0; j < 300; ++j)
                    EXPECT_NE(HttpExchange(connection, plan_).Send(), HttpError::kNone);
            });
    }
    devices.clear(); // joins them
    EXPECT_EQ(std::signal(SIGPIPE, previous), SIG_DFL);
}

} // namespace
