#include "platform/http_service.h"

#include "platform/thread.h"

#include "support/http_test_server.h"

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace korvane::platform;
using korvane::test::HttpTestServer;
using korvane::test::TestHttpPeer;
using korvane::test::TestHttpRequest;

namespace
{

constexpr HttpTimeouts kPatient{10000, 10000, 10000, 10000};
const std::string kDigest =
    "WWW-Authenticate: Digest realm=\"camera, front\", nonce=\"n1\", qop=\"auth\"\r\n";
const std::string kBasic = "WWW-Authenticate: Basic realm=\"camera\"\r\n";

std::string ReadAll(HttpRequest& request, HttpError& error, std::size_t limit = SIZE_MAX)
{
    std::string body;
    std::uint8_t block[10000];
    std::uint32_t count = 0;
    while (body.size() < limit && (error = request.Read(block, sizeof block, count)) == HttpError::kNone &&
           count != 0)
    {
        body.append(block, block + count);
    }
    return body;
}

/// One exchange and what came of it.
struct Answer
{
    HttpError error = HttpError::kNone;
    std::uint32_t status = 0;
    std::uint32_t length = 0;
    std::string body;
    HttpError bodyError = HttpError::kNone;
    HttpOfferedSchemes offered;
};

Answer Exchange(HttpRequest& request)
{
    Answer answer;
    answer.error = request.Send({}, 0);
    if (answer.error == HttpError::kNone)
        answer.error = request.ReceiveResponse();
    if (answer.error != HttpError::kNone)
        return answer;
    answer.status = request.StatusCode();
    answer.length = request.ContentLength();
    request.OfferedSchemes(answer.offered);
    answer.body = ReadAll(request, answer.bodyError);
    return answer;
}

class HttpService : public ::testing::Test
{
protected:
    void Serve(HttpTestServer::Script script, bool tls = false, const HttpTimeouts& timeouts = kPatient)
    {
        server_ = std::make_unique<HttpTestServer>(std::move(script), tls);
        session_ = OpenHttpSession("Agent/1.0", timeouts);
        connection_ = session_->Connect("127.0.0.1", server_->Port());
        options_.secure = tls;
        options_.ignoreCertificateErrors = tls;
    }

    std::shared_ptr<HttpRequest> Open(const std::string& target = "/x", const std::string& method = "GET")
    {
        return connection_->OpenRequest(method, target, options_);
    }

    Answer Get(const std::string& target = "/x") { return Exchange(*Open(target)); }

    Answer GetAs(HttpScheme scheme, const std::string& user = "root", const std::string& password = "secret")
    {
        const auto request = Open();
        EXPECT_TRUE(request->SetCredentials(HttpAuthTarget::kServer, scheme, user, password));
        return Exchange(*request);
    }

    std::unique_ptr<HttpTestServer> server_;
    std::unique_ptr<HttpSession> session_;
    std::unique_ptr<HttpConnection> connection_;
    HttpRequestOptions options_;
};

auto Always(std::string response)
{
    return [response = std::move(response)](TestHttpPeer& peer, const TestHttpRequest&)
    { return peer.Send(response); };
}

TEST_F(HttpService, EscapesTargets)
{
    const struct
    {
        const char* target;
        bool raw;
        const char* wire;
    } cases[] = {
        {"/a b?c d=\xE4&e=%41#1", false, "/a%20b?c%20d=%E4&e=%41%231"},
        {"/a b?c d=\xE4&e=%41#1", true, "/a%20b?c d=\xE4&e=%41#1"},
        {"/a?b=\xE4", true, "/a?b=\xE4"},
        {"/../a/./b", false, "/../a/./b"},
        {"a?\r\nX: 1", false, "/a?%0D%0AX:%201"},
    };
    Serve(Always(HttpTestServer::Response(200)));
    for (const auto& c : cases)
    {
        options_.rawQuery = c.raw;
        EXPECT_EQ(Get(c.target).status, 200u);
        EXPECT_EQ(server_->Requests().back().target, c.wire);
    }
    options_.rawQuery = true;
    EXPECT_EQ(Open("/a?\r\nX: 1"), nullptr);
    EXPECT_EQ(Open(""), nullptr);
    EXPECT_FALSE(Open()->SetCredentials(HttpAuthTarget::kServer, HttpScheme::kPassport, "root", "secret"));
    EXPECT_EQ(Open("/x", ""), nullptr);
    EXPECT_EQ(Open("/x", "GET /y"), nullptr);
    EXPECT_EQ(session_->Connect("a b@c/d", 80)->OpenRequest("GET", "/x", {}), nullptr);
}

TEST_F(HttpService, TellsTheOfferedSchemesInTheirOrder)
{
    const auto bits = [](HttpScheme a, HttpScheme b)
    { return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b); };
    const struct
    {
        const char* name;
        int status;
        std::string headers;
        std::uint32_t schemes;
        HttpScheme first;
        HttpAuthTarget target;
    } cases[] = {
        {"two headers", 401, kBasic + kDigest, bits(HttpScheme::kBasic, HttpScheme::kDigest),
         HttpScheme::kBasic, HttpAuthTarget::kServer},
        {"one list", 401,
         "WWW-Authenticate: Digest realm=\"a, NTLM \\\", NTLM\" , nonce=\"Basic\",basic realm=x\r\n",
         bits(HttpScheme::kBasic, HttpScheme::kDigest), HttpScheme::kDigest, HttpAuthTarget::kServer},
        {"unknown ones first", 401, "WWW-Authenticate: Negotiate, Passport1.4 x=y, NTLM\r\n",
         bits(HttpScheme::kNtlm, HttpScheme::kNtlm), HttpScheme::kNtlm, HttpAuthTarget::kServer},
        {"a proxy's", 407, "Proxy-Authenticate: Basic realm=\"x\"\r\n",
         bits(HttpScheme::kBasic, HttpScheme::kBasic), HttpScheme::kBasic, HttpAuthTarget::kProxy},
        {"none", 401, "", 0, HttpScheme::kNone, HttpAuthTarget::kServer},
        {"not a refusal", 200, kBasic, 0, HttpScheme::kNone, HttpAuthTarget::kServer},
        {"broken", 401, "WWW-Authenticate: ,,= =Basic \"\r\n", 0, HttpScheme::kNone, HttpAuthTarget::kServer},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Serve(Always(HttpTestServer::Response(c.status, "", c.headers)));
        const Answer answer = Get();
        EXPECT_EQ(answer.status, static_cast<std::uint32_t>(c.status));
        EXPECT_EQ(answer.offered.schemes, c.schemes);
        EXPECT_EQ(answer.offered.first, c.first);
        EXPECT_EQ(answer.offered.target, c.target);
    }
}

TEST_F(HttpService, AnswersUnderneathWhateverIsAsked)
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
    connection_ = session_->Connect("127.0.0.1", server_->Port(), "root", "secret");
    EXPECT_EQ(Get().body, "in");
    EXPECT_EQ(server_->Requests().size(), 2u);
    EXPECT_EQ(Get().body, "in"); // what was asked for is remembered
    EXPECT_EQ(server_->Requests().size(), 3u);
    wantsBasic = true; // somebody has set the camera to another scheme
    EXPECT_EQ(Get().body, "in");
    EXPECT_EQ(Get().body, "in");
    EXPECT_EQ(server_->Connections(), 1);

    connection_ = session_->Connect("127.0.0.1", server_->Port(), "root", "wrong");
    EXPECT_EQ(Get().status, 401u);
    connection_ = session_->Connect("127.0.0.1", server_->Port(), "", "");
    EXPECT_EQ(Get().status, 401u);
    EXPECT_EQ(server_->Requests().back().Header("Authorization"), "");
    server_.reset(); // before what its script uses
}

TEST_F(HttpService, FollowsRedirectsOnTheDeviceOnly)
{
    const struct
    {
        const char* location; // a "*" stands for the server's own port
        std::uint32_t status;
    } cases[] = {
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
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.location);
        Serve(
            [&](TestHttpPeer& peer, const TestHttpRequest& request)
            {
                std::string location = c.location;
                if (const std::size_t star = location.find('*'); star != std::string::npos)
                    location.replace(star, 1, std::to_string(server_->Port()));
                return peer.Send(request.target == "/y"
                                     ? HttpTestServer::Response(200, "there")
                                     : HttpTestServer::Response(302, "", "Location: " + location + "\r\n"));
            });
        options_.followRedirects = true;
        EXPECT_EQ(Get().status, c.status);
        options_.followRedirects = false;
        EXPECT_EQ(Get().status, 302u);
    }
    server_.reset(); // before what its script uses
}

TEST_F(HttpService, RefusesACertificateThatNobodyVouchesFor)
{
    Serve(Always(HttpTestServer::Response(200, "in")), true);
    EXPECT_EQ(Get().body, "in");
    options_.ignoreCertificateErrors = false;
    EXPECT_EQ(Get().error, HttpError::kSecureFailure);
    options_.ignoreCertificateErrors = true;
    EXPECT_EQ(Get().body, "in");
    options_.secure = false; // plain to a TLS port
    EXPECT_NE(Get().error, HttpError::kNone);
}

TEST_F(HttpService, IgnoresAProxyOfTheEnvironment)
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        setenv(name, "http://127.0.0.1:9", 1); // nobody listens there
    Serve(Always(HttpTestServer::Response(200, "in")));
    EXPECT_EQ(Get().body, "in");
    EXPECT_EQ(server_->Requests().at(0).target, "/x");
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
}

TEST_F(HttpService, ComesThroughWhatServersDoWrong)
{
    const std::string endless = "X-Header: " + std::string(1000, 'x') + "\r\n";
    const struct
    {
        const char* name;
        std::function<bool(TestHttpPeer&)> misbehave;
        HttpError error;
        const char* body;
        HttpError bodyError;
    } cases[] = {
        {"a body shorter than announced",
         [](TestHttpPeer& peer)
         { return peer.Send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc"), false; },
         HttpError::kNone, "abc", HttpError::kConnection},
        {"a body longer than announced",
         [](TestHttpPeer& peer) { return peer.Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef"); },
         HttpError::kNone, "abc", HttpError::kNone},
        {"a body without a length",
         [](TestHttpPeer& peer) { return peer.Send("HTTP/1.0 200 OK\r\n\r\nabc"), false; }, HttpError::kNone,
         "abc", HttpError::kNone},
        {"chunks with a trailer",
         [](TestHttpPeer& peer)
         {
             return peer.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                              "3\r\nabc\r\n2;x=y\r\nde\r\n0\r\nContent-Length: 77\r\n\r\n");
         },
         HttpError::kNone, "abcde", HttpError::kNone},
        {"a chunk that lies",
         [](TestHttpPeer& peer)
         { return peer.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n"); },
         HttpError::kNone, "", HttpError::kConnection},
        {"an interim response first",
         [](TestHttpPeer& peer)
         { return peer.Send("HTTP/1.1 100 Continue\r\n\r\n" + HttpTestServer::Response(200, "abc")); },
         HttpError::kNone, "abc", HttpError::kNone},
        {"no HTTP", [](TestHttpPeer& peer) { return peer.Send(std::string(5000, '\xFF')), false; },
         HttpError::kInvalidResponse, "", HttpError::kNone},
        {"nothing, and closed", [](TestHttpPeer&) { return false; }, HttpError::kConnection, "",
         HttpError::kNone},
        {"a reset", [](TestHttpPeer& peer) { return peer.Reset(), false; }, HttpError::kConnection, "",
         HttpError::kNone},
        {"half a head, and closed",
         [](TestHttpPeer& peer) { return peer.Send("HTTP/1.1 200 OK\r\nContent-Le"), false; },
         HttpError::kInvalidResponse, "", HttpError::kNone},
        {"headers without end",
         [&](TestHttpPeer& peer)
         {
             peer.Send("HTTP/1.1 200 OK\r\n");
             while (peer.Send(endless))
                 continue;
             return false;
         },
         HttpError::kInvalidResponse, "", HttpError::kNone},
        {"interim responses without end",
         [&](TestHttpPeer& peer)
         {
             while (peer.Send("HTTP/1.1 100 Continue\r\n" + endless + "\r\n"))
                 continue;
             return false;
         },
         HttpError::kInvalidResponse, "", HttpError::kNone},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Serve([&](TestHttpPeer& peer, const TestHttpRequest&) { return c.misbehave(peer); });
        const Answer answer = Get();
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(answer.body, c.body);
        EXPECT_EQ(answer.bodyError, c.bodyError);
        EXPECT_NE(answer.length, 77u); // a trailer is no header
    }
    server_.reset(); // before what its script uses
}

TEST_F(HttpService, CountsTimeOutsFromTheLastByte)
{
    // Each byte is well in time, and all of them together are far over it.
    const HttpTimeouts timeouts{10000, 10000, 4000, 0};
    Serve(
        [](TestHttpPeer& peer, const TestHttpRequest&)
        {
            peer.SendSlowly("HTTP/1.1 200 OK\r\n\r\n", 130);
            peer.SendSlowly("slow but alive", 130);
            return peer.WaitClosed(); // and silent from now on
        },
        false, timeouts);
    const auto start = std::chrono::steady_clock::now();
    const Answer answer = Get();
    const auto passed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer.error, HttpError::kNone);
    EXPECT_EQ(answer.body, "slow but alive");
    EXPECT_EQ(answer.bodyError, HttpError::kTimeout);
    EXPECT_GE(passed, std::chrono::milliseconds(32 * 130 + 4000));
}

TEST_F(HttpService, BoundsTheHeadAndTheConnection)
{
    Serve([](TestHttpPeer& peer, const TestHttpRequest&)
          { return peer.SendSlowly("HTTP/1.1 200 OK\r\nX-Header: " + std::string(10000, 'x'), 20); },
          false, {10000, 10000, 10000, 300});
    EXPECT_EQ(Get().error, HttpError::kTimeout);

    Serve([](TestHttpPeer& peer, const TestHttpRequest&) { return peer.WaitClosed(); }, false,
          {10000, 10000, 200, 10000});
    EXPECT_EQ(Get().error, HttpError::kTimeout);

    // A TLS handshake that nobody answers belongs to the connection.
    options_.secure = true;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    session_ = OpenHttpSession("Agent/1.0", {200, 10000, 10000, 10000});
    connection_ = session_->Connect("127.0.0.1", ntohs(address.sin_port));
    EXPECT_EQ(Get().error, HttpError::kTimeout);
    close(listener);

    const std::uint16_t port = server_->Port();
    server_.reset();
    connection_ = session_->Connect("127.0.0.1", port);
    EXPECT_EQ(Get().error, HttpError::kCannotConnect);
    connection_ = session_->Connect(std::string(64, 'x') + ".invalid", 80); // no name can be so long
    options_.secure = false;
    EXPECT_EQ(Get().error, HttpError::kNameNotResolved);
}

TEST_F(HttpService, ClosesFromAnotherThread)
{
    std::atomic<int> stage{0};
    const auto script = [&](TestHttpPeer& peer, const TestHttpRequest& request)
    {
        if (request.target == "/body")
            peer.Send("HTTP/1.1 200 OK\r\n\r\n");
        stage = 1;
        stage.notify_all();
        return peer.WaitClosed(); // returns only because the client lets go of its connection
    };
    for (const std::string target : {"/head", "/body"})
    {
        SCOPED_TRACE(target);
        Serve(script);
        stage = 0;
        const auto request = Open(target);
        ASSERT_EQ(request->Send({}, 0), HttpError::kNone);
        if (target == "/body")
        {
            ASSERT_EQ(request->ReceiveResponse(), HttpError::kNone);
        }
        auto waiting = std::async(std::launch::async,
                                  [&]
                                  {
                                      std::uint32_t count = 0;
                                      return target == "/head" ? request->ReceiveResponse()
                                                               : request->BytesAvailable(count);
                                  });
        stage.wait(0);
        request->Close();
        EXPECT_EQ(waiting.get(), HttpError::kCancelled);
        EXPECT_EQ(request->Send({}, 0), HttpError::kCancelled);
    }
    server_.reset(); // before what its script uses
}

TEST_F(HttpService, LetsGoOfWhatAGivenUpThreadUsed)
{
    std::promise<void> isClosed;
    std::atomic<int> waiting{0};
    Serve(
        [&](TestHttpPeer& peer, const TestHttpRequest&)
        {
            waiting = 1;
            waiting.notify_all();
            peer.WaitClosed();
            isClosed.set_value();
            return false;
        });
    struct Context
    {
        HttpConnection* connection;
        std::atomic<bool> cameBack{false};
    } context{connection_.get()};
    Thread thread;
    ASSERT_TRUE(thread.Start(
        [](void* raw)
        {
            auto& own = *static_cast<Context*>(raw);
            Exchange(*own.connection->OpenRequest("GET", "/x", {}));
            own.cameBack = true;
            return 0u;
        },
        &context, "given up"));
    waiting.wait(0);
    thread.GiveUp();
    connection_.reset(); // while the thread is still inside, or halted on its way back
    isClosed.get_future().wait();
    EXPECT_EQ(thread.Wait(0), WaitResult::kSignalled);
    EXPECT_FALSE(context.cameBack);
    server_.reset(); // before what its script uses
}

TEST_F(HttpService, LeavesSigpipeToTheHost)
{
    // The device ends a TLS connection while the request's body is on its way.
    Serve([](TestHttpPeer& peer, const TestHttpRequest&) { return peer.EndAndReset(), false; }, true);
    const auto previous = std::signal(SIGPIPE, SIG_DFL); // a SIGPIPE ends this process from here on
    const std::vector<std::uint8_t> body(100000, 'b');
    for (int i = 0; i < 20; ++i)
    {
        const auto request = Open("/x", "PUT");
        request->Send(body, 0);
        EXPECT_NE(request->ReceiveResponse(), HttpError::kNone);
    }
    server_.reset();
    EXPECT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);

    // Many exchanges end at the same time.
    std::vector<std::thread> devices;
    for (int i = 0; i < 8; ++i)
    {
        devices.emplace_back(
            [this]
            {
                const auto nobody = session_->Connect("127.0.0.1", 1);
                for (int j = 0; j < 300; ++j)
                    EXPECT_NE(nobody->OpenRequest("GET", "/x", {})->Send({}, 0), HttpError::kNone);
            });
    }
    for (std::thread& device : devices)
        device.join();
    EXPECT_EQ(std::signal(SIGPIPE, previous), SIG_DFL);
}

} // namespace
