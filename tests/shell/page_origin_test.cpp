// The private page origin: how paths resolve, what stays on our origin, and what the pages are
// served with.

#include <fstream>
#include <set>

#include <QDesktopServices>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include "AppPage.hpp"
#include "AppWindow.hpp"
#include "DesktopNotifier.hpp"
#include "PageOrigin.hpp"
#include "Shell.hpp"
#include "ShellTestSupport.hpp"
#include "WindowManager.hpp"

using namespace quenlark::shell;
using namespace shelltest;

namespace {

struct ResolveCase {
    const char* path;
    const char* expected;  // nullptr: nothing
};

// Paths are relative, with no leading slash, as resolvePagePath asks for them. There is a
// sub/index.html but no sub.html, and nothing named index.html under assets, so the table reaches
// each step of the lookup.
const std::set<QString> kPackaged = {"index.html", "report.html", "task.html", "sub/index.html",
                                     "assets/app.js", "assets/app.css"};

// Handed to resolvePagePath as its test for whether a file exists, so the table needs no files on
// disk. The match is exact, letter case included.
bool packaged(const QString& path) { return kPackaged.contains(path); }

class ResolvePagePath : public testing::TestWithParam<ResolveCase> {};

// The presence check must stop the test, because the next line dereferences the optional.
TEST_P(ResolvePagePath, FollowsFileThenHtmlThenIndexThenTopIndex) {
    const auto& [path, expected] = GetParam();
    const auto resolved = resolvePagePath(QString::fromUtf8(path), packaged);
    ASSERT_TRUE(resolved.has_value()) << path;
    EXPECT_EQ(resolved->toStdString(), expected) << path;
}

// "/report" is not a file, but "report.html" is. "/sub" fails as "sub" and as "sub.html", then
// matches "sub/index.html". "/assets" fails all three steps and falls back to the top
// "index.html". Dot segments are worked out before the lookup: "/sub/../task" becomes "task" and
// then "task.html", while a path climbing above the root ends at the top index like any other
// unknown one.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolvePagePath,
    testing::Values(ResolveCase{"/index.html", "index.html"},
                    ResolveCase{"/", "index.html"},
                    ResolveCase{"", "index.html"},
                    ResolveCase{"/report", "report.html"},
                    ResolveCase{"/report.html", "report.html"},
                    ResolveCase{"/task", "task.html"},
                    ResolveCase{"/sub", "sub/index.html"},
                    ResolveCase{"/sub/", "sub/index.html"},
                    ResolveCase{"/assets/app.js", "assets/app.js"},
                    ResolveCase{"/assets", "index.html"},
                    ResolveCase{"/preferences", "index.html"},
                    ResolveCase{"/no/such/page", "index.html"},
                    ResolveCase{"/../../etc/passwd", "index.html"},
                    ResolveCase{"/sub/../task", "task.html"}));

// The fallback is looked up too: when even index.html is absent the answer is empty, not a path
// that cannot be served.
TEST(ResolvePagePathEdge, AnswersNothingWithoutATopIndex) {
    EXPECT_FALSE(resolvePagePath("/report", [](const QString&) { return false; }).has_value());
}

struct PageUrlCase {
    const char* page;
    const char* url;
};

class PageUrl : public testing::TestWithParam<PageUrlCase> {};

// The same URL is checked as text and through isAppOrigin, so the function that builds addresses
// and the one that judges them cannot drift apart.
TEST_P(PageUrl, AlwaysStaysOnOurOrigin) {
    const auto& [page, expected] = GetParam();
    const QUrl url = pageUrl(QString::fromUtf8(page));
    EXPECT_EQ(url.toString().toStdString(), expected) << page;
    EXPECT_TRUE(isAppOrigin(url)) << page;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageUrl,
    testing::Values(PageUrlCase{"index.html", "quenlark://app/index.html"},
                    PageUrlCase{"/report", "quenlark://app/report"},
                    PageUrlCase{"/task?id=12", "quenlark://app/task?id=12"},
                    PageUrlCase{"https://example.com/x", "quenlark://app/https:/example.com/x"},
                    PageUrlCase{"//example.com/x", "quenlark://app/example.com/x"},
                    PageUrlCase{"../../secret", "quenlark://app/secret"},
                    PageUrlCase{"javascript:alert(1)", "quenlark://app/javascript:alert(1)"}));

struct OriginCase {
    const char* url;
    bool ours;
};

class AppOrigin : public testing::TestWithParam<OriginCase> {};

// Compares in both directions, so a row fails when a foreign address is accepted and also when one
// of ours is turned away.
TEST_P(AppOrigin, OnlyTheAppHostOfOurSchemeIsOurs) {
    const auto& [url, ours] = GetParam();
    EXPECT_EQ(isAppOrigin(QUrl(QString::fromUtf8(url))), ours) << url;
}

INSTANTIATE_TEST_SUITE_P(Table, AppOrigin,
                         testing::Values(OriginCase{"quenlark://app/index.html", true},
                                         OriginCase{"quenlark://app/task?id=1", true},
                                         OriginCase{"quenlark://app", true},
                                         OriginCase{"quenlark://other/index.html", false},
                                         OriginCase{"quenlark://app:81/index.html", false},
                                         OriginCase{"quenlark://user@app/index.html", false},
                                         OriginCase{"https://app/index.html", false},
                                         OriginCase{"file:///index.html", false},
                                         OriginCase{"about:blank", false},
                                         OriginCase{"data:text/html,hi", false}));

struct MimeCase {
    const char* path;
    const char* type;
};

class MimeType : public testing::TestWithParam<MimeCase> {};

// The type matters beyond display: a browser engine refuses to run a module script that is not
// served with a JavaScript type.
TEST_P(MimeType, ServesWebTypes) {
    EXPECT_EQ(mimeTypeForPath(QString::fromUtf8(GetParam().path)).toStdString(), GetParam().type);
}

// The extension decides, whatever its letter case: "assets/a.CSS" gives text/css. Folders and the
// rest of the name, as in "assets/index-abc.js", make no difference.
INSTANTIATE_TEST_SUITE_P(Table, MimeType,
                         testing::Values(MimeCase{"index.html", "text/html"},
                                         MimeCase{"assets/index-abc.js", "text/javascript"},
                                         MimeCase{"assets/a.CSS", "text/css"},
                                         MimeCase{"icon.svg", "image/svg+xml"},
                                         MimeCase{"font.woff2", "font/woff2"}));

struct RequestCase {
    const char* url;
    bool allowed;
};

class Requests : public testing::TestWithParam<RequestCase> {};

// This rule covers whatever a page asks for, and is wider than the one for navigation: a data:
// address passes here but is refused as a main-frame destination in the Navigation table.
TEST_P(Requests, OnlyOurOriginAndThePagesOwnDataLeaveTheEngine) {
    EXPECT_EQ(isRequestAllowed(QUrl(QString::fromUtf8(GetParam().url))), GetParam().allowed)
        << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Table, Requests,
                         testing::Values(RequestCase{"quenlark://app/assets/index.js", true},
                                         RequestCase{"data:image/svg+xml,<svg/>", true},
                                         RequestCase{"blob:quenlark://app/1b4e", true},
                                         RequestCase{"file:///etc/passwd", false},
                                         RequestCase{"https://example.com/x.js", false},
                                         RequestCase{"http://127.0.0.1:8080/", false},
                                         RequestCase{"ws://127.0.0.1/", false},
                                         RequestCase{"ftp://example.com/", false},
                                         RequestCase{"quenlark://other/x", false},
                                         RequestCase{"qrc:/pages/index.html", false},
                                         RequestCase{"chrome://version", false}));

// One document before and after the policy is inserted. The name becomes part of the test's name,
// so it may hold only letters and digits and must be unique in the table.
struct PolicyCase {
    const char* name;
    const char* html;
    const char* expected;  // with @ standing for the policy's meta element
};

class PolicyPlacement : public testing::TestWithParam<PolicyCase> {};

// Compares the whole document, so a change anywhere else in the markup fails as well as a
// misplaced element.
TEST_P(PolicyPlacement, GoesFirstIntoTheHead) {
    const QByteArray meta = QByteArrayLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
                            kContentSecurityPolicy + QByteArrayLiteral("\">");
    QByteArray expected(GetParam().expected);
    // Replaces each @ in the expected text, so a row can use that character for nothing but the
    // policy's place.
    expected.replace("@", meta);
    EXPECT_EQ(withContentSecurityPolicy(GetParam().html).toStdString(), expected.toStdString());
}

// A policy in a meta element governs only what comes after it, so it has to precede the first
// script. "<header>" starts with the same letters as "<head>" and must not match. A head tag with
// attributes is followed to its closing bracket, in any letter case. With no head the element goes
// after the doctype, which has to stay first to keep the page out of quirks mode. An empty
// document yields the element alone.
INSTANTIATE_TEST_SUITE_P(
    Table, PolicyPlacement,
    testing::Values(
        PolicyCase{"Head", "<!doctype html><html><head><script src=a.js></script></head>",
                   "<!doctype html><html><head>@<script src=a.js></script></head>"},
        PolicyCase{"HeadWithAttributes", "<HTML><HEAD lang=\"en\">\n<title>x</title>",
                   "<HTML><HEAD lang=\"en\">@\n<title>x</title>"},
        PolicyCase{"HeaderIsNotHead", "<!doctype html><header>x</header><head></head>",
                   "<!doctype html><header>x</header><head>@</head>"},
        PolicyCase{"NoHead", "<!DOCTYPE html><script>alert(1)</script>",
                   "<!DOCTYPE html>@<script>alert(1)</script>"},
        PolicyCase{"Nothing", "", "@"}),
    [](const auto& info) { return std::string(info.param.name); });

// The semicolon in the script-src text is part of the check: it shows that 'self' is the last
// source in that directive. The two refused keywords are searched for in the whole policy, so they
// may not appear under another directive either.
TEST(Policy, KeepsScriptsToOurOriginAndAllowsNoInlineScript) {
    const std::string policy = kContentSecurityPolicy;
    EXPECT_NE(policy.find("default-src 'self'"), std::string::npos);
    EXPECT_NE(policy.find("script-src 'self';"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
}

// Captures what would have been handed to the system browser.
class BrowserSpy : public QObject {
    Q_OBJECT
public:
    // The handlers are process-wide and call the slot by its name, which is why the class needs
    // Q_OBJECT and the .moc include at the end. Only http and https are caught; other schemes are
    // not redirected here.
    BrowserSpy() {
        QDesktopServices::setUrlHandler("http", this, "open");
        QDesktopServices::setUrlHandler("https", this, "open");
    }
    // Gives both schemes back, so a later test in the same process does not inherit this handler.
    ~BrowserSpy() override {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    // In order of arrival; the tests read the first and last entries to tell one link from the
    // next.
    QList<QUrl> opened;
public slots:
    // Found by the name given to setUrlHandler, so renaming it means changing both strings in the
    // constructor.
    void open(const QUrl& url) { opened.append(url); }
};

// The last two fields are separate outcomes: a link can be refused in the page and still be opened
// in the browser, or be refused with nothing further done.
struct NavigationCase {
    const char* url;
    bool mainFrame;
    bool loads;
    bool opensBrowser;
};

class Navigation : public testing::TestWithParam<NavigationCase> {};

// The spy has to exist before allowNavigation runs, or the web links in the table would open on
// the machine running the tests. The handoff happens within the call, so the count is checked
// without waiting.
TEST_P(Navigation, StaysOnOurOriginAndSendsWebLinksToTheBrowser) {
    const auto& [url, mainFrame, loads, opensBrowser] = GetParam();
    BrowserSpy browser;
    EXPECT_EQ(allowNavigation(QUrl(QString::fromUtf8(url)), mainFrame, true), loads) << url;
    EXPECT_EQ(browser.opened.size(), opensBrowser ? 1 : 0) << url;
}

// A web link in the main frame is refused and goes to the browser, but the same kind of link in a
// subframe is only refused, so embedded content cannot open browser windows. File, data: and
// about:blank addresses, and another host on our scheme, go nowhere.
INSTANTIATE_TEST_SUITE_P(
    Table, Navigation,
    testing::Values(NavigationCase{"quenlark://app/report", true, true, false},
                    NavigationCase{"quenlark://app/report", false, true, false},
                    NavigationCase{"https://example.com/", true, false, true},
                    NavigationCase{"http://example.com/", true, false, true},
                    NavigationCase{"https://example.com/ad", false, false, false},
                    NavigationCase{"file:///etc/passwd", true, false, false},
                    NavigationCase{"quenlark://evil/index.html", true, false, false},
                    NavigationCase{"data:text/html,<p>x</p>", true, false, false},
                    NavigationCase{"about:blank", true, false, false}));

// Served pages, through a real web view.
class ServedPages : public testing::Test {
protected:
    // Googletest builds a new instance for each test, so every test gets a fixture of its own and
    // leaves no windows or pages to the next.
    ShellFixture fixture;
};

TEST_F(ServedPages, ResolvesPathsAndKeepsTheQuery) {
    auto* window = fixture.openWindow("main");
    ASSERT_NE(window, nullptr);
    auto* page = window->view()->page();

    struct Case {
        const char* page;
        const char* title;
        const char* search;
    };
    // Titles differ from one row to the next because the same page is reused and the title is how
    // a finished load is recognised. The last row shows the fallback: an unknown path gets the top
    // index, yet the page still sees "?x=1".
    const Case cases[] = {
        {"/task?id=7", "test task", "?id=7"},
        {"/sub", "test sub", ""},
        {"/report", "test report", ""},
        {"/does-not-exist?x=1", "test index", "?x=1"},
    };
    for (const auto& [address, title, search] : cases) {
        page->load(pageUrl(QString::fromUtf8(address)));
        ASSERT_TRUE(waitForLoad(page, QString::fromUtf8(title))) << address;
        EXPECT_EQ(evalJs(page, "location.search").toString().toStdString(), search) << address;
        // A scheme without a proper origin would report "null" here.
        EXPECT_EQ(evalJs(page, "location.origin").toString().toStdString(), "quenlark://app")
            << address;
    }
}

// Module scripts run after the document has been parsed, so the flag the page's module sets is
// polled for, not read once.
TEST_F(ServedPages, ServesModuleScriptsAndTheChannelScript) {
    auto* window = fixture.openWindow("main");
    ASSERT_NE(window, nullptr);
    auto* page = window->view()->page();
    EXPECT_TRUE(waitFor([&] { return evalJs(page, "window.moduleLoaded === true").toBool(); }));
    EXPECT_TRUE(evalJs(page, "typeof QWebChannel === 'function'").toBool());
}

// Follows one page through several attempts to leave, then checks that the same page is still in
// place and usable.
TEST_F(ServedPages, ScriptNavigationAwayIsRefusedAndWebLinksGoToTheBrowser) {
    BrowserSpy browser;
    auto* window = fixture.openWindow("main");
    ASSERT_NE(window, nullptr);
    auto* page = window->view()->page();

    // The closing "true" gives the script a plain value to return in place of the assigned
    // address.
    evalJs(page, "location.href = 'https://example.com/docs'; true");
    ASSERT_TRUE(waitFor([&] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(browser.opened.front().toString().toStdString(), "https://example.com/docs");

    // This link adds nothing to the spy's list, which goes from one entry to two only when the
    // popup's address arrives.
    evalJs(page, "location.href = 'file:///etc/hostname'; true");
    evalJs(page, "window.open('https://example.com/popup'); true");
    ASSERT_TRUE(waitFor([&] { return browser.opened.size() == 2; }));
    EXPECT_EQ(browser.opened.back().toString().toStdString(), "https://example.com/popup");

    // Still our page, still reaching its bridge.
    EXPECT_TRUE(isAppOrigin(page->url()));
    EXPECT_EQ(evalJs(page, "document.title").toString().toStdString(), "test index");
    // The call goes to the shell and back, so an "ok" answer shows that the bridge works and not
    // merely that the page is displayed.
    const auto platform = settle(page, "platform", "call('platform')");
    EXPECT_TRUE(platform.value("ok").toBool());
}

TEST_F(ServedPages, CarryThePolicyWhichRefusesInlineScript) {
    auto* window = fixture.openWindow("main");
    ASSERT_NE(window, nullptr);
    auto* page = window->view()->page();
    // Being the first element in the head is part of what is checked, since scripts placed before
    // the policy would escape it.
    EXPECT_EQ(evalJs(page, "document.head.firstElementChild.getAttribute('content')").toString().toStdString(),
              kContentSecurityPolicy);
    EXPECT_TRUE(waitFor([&] { return evalJs(page, "window.moduleLoaded === true").toBool(); }));
    // Read only after the module has run. By then the document is parsed, so an inline script
    // would already have had its turn and set the flag.
    EXPECT_TRUE(evalJs(page, "window.inlineScriptRan === undefined").toBool());
    // Scripts of our origin still reach the bridge.
    EXPECT_TRUE(settle(page, "platform", "call('platform')").value("ok").toBool());
}

// Tries three ways to a file, because fetch, XMLHttpRequest and script elements follow different
// rules in the engine. Both files really exist, so a failure cannot come from a missing file.
TEST_F(ServedPages, LocalFilesAreOutOfReach) {
    TempDir outside;
    const auto secret = outside.path() / "secret.txt";
    const auto script = outside.path() / "run.js";
    { std::ofstream(secret) << "secret"; }
    { std::ofstream(script) << "window.fileScriptRan = true;"; }
    EXPECT_FALSE(fixture.shell().profile()->settings()->testAttribute(
        QWebEngineSettings::LocalContentCanAccessFileUrls));

    auto* window = fixture.openWindow("main");
    ASSERT_NE(window, nullptr);
    auto* page = window->view()->page();
    const QString secretUrl = QUrl::fromLocalFile(QString::fromStdString(secret.string())).toString();
    const QString scriptUrl = QUrl::fromLocalFile(QString::fromStdString(script.string())).toString();

    // On failure the message prints what the page managed to read. The address is placed between
    // single quotes in the script, so it must contain none.
    const auto fetched = settle(page, "fetch", QStringLiteral("fetch('%1').then(r => r.text())").arg(secretUrl));
    EXPECT_FALSE(fetched.value("ok").toBool()) << fetched.value("value").toString().toStdString();

    // An empty response is turned into a rejection, so "ok" can only mean that text came back. The
    // try block covers open and send throwing at once instead of reporting through onerror.
    const auto xhr = settle(page, "xhr", QStringLiteral(R"(new Promise((resolve, reject) => {
        const request = new XMLHttpRequest();
        request.onload = () => request.responseText ? resolve(request.responseText) : reject('empty');
        request.onerror = () => reject('refused');
        try { request.open('GET', '%1'); request.send(); } catch (e) { reject(String(e)); }
    }))").arg(secretUrl));
    EXPECT_FALSE(xhr.value("ok").toBool()) << xhr.value("value").toString().toStdString();

    // Script elements may normally load from other origins without the checks made on fetch, so
    // they need a test of their own.
    const auto loaded = settle(page, "script", QStringLiteral(R"(new Promise((resolve, reject) => {
        const element = document.createElement('script');
        element.src = '%1';
        element.onload = () => resolve('ran');
        element.onerror = () => reject('refused');
        document.head.appendChild(element);
    }))").arg(scriptUrl));
    EXPECT_FALSE(loaded.value("ok").toBool());
    // Looks for the effect of the script as well, since the element's events alone do not show
    // whether its code ran.
    EXPECT_TRUE(evalJs(page, "window.fileScriptRan === undefined").toBool());
}

// No page is ever made for window.open: a blank, about:blank or data: window would never be
// freed and would hold what the opener writes into it. window.open answers null at once, so
// the engine never begins a page for it (one it began and dropped left the opener waiting on
// it), and the page goes on answering.
TEST_F(ServedPages, WindowOpenAnswersNullAtOnceAndMakesNoPage) {
    BrowserSpy browser;
    auto* window = fixture.openWindow("main");
    ASSERT_NE(window, nullptr);
    auto* page = window->view()->page();
    // Each answer is reduced to a string inside the page, so a returned window object never has to
    // cross to C++.
    const auto answers = evalJs(page, R"(
        ['', undefined, 'about:blank', 'data:text/html,<p>x</p>', 'file:///etc/hostname', '/report',
         'quenlark://app/index.html']
            .map((url) => window.open(url) === null ? 'null' : 'a window'))").toStringList();
    // One "null" for each of the seven addresses, including our own pages: being on our origin
    // earns no exception.
    EXPECT_EQ(answers, QStringList(7, QStringLiteral("null")));
    // Still answering, the same document, and a page cannot put the engine's own back.
    EXPECT_EQ(evalJs(page, "window.open = () => 'replaced'; String(window.open('about:blank'))").toString(),
              QStringLiteral("null"));
    EXPECT_EQ(evalJs(page, "document.title").toString().toStdString(), "test index");
    EXPECT_TRUE(settle(page, "platform", "call('platform')").value("ok").toBool());
    // Looks for pages created as children of the opener, which would not show up in the window
    // count below.
    EXPECT_TRUE(page->findChildren<QWebEnginePage*>().isEmpty());
    // None of the addresses tried is a web link, so nothing may reach the browser.
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_EQ(fixture.shell().windows().all().size(), 1);
}

struct LeaveCase {
    const char* name;
    const char* script;
    bool documentKept;  // refused before it happened: the same document runs on
};

// Uses WithParamInterface because ServedPages already derives from testing::Test, and
// TestWithParam would bring in that base a second time.
class LeavingTheOrigin : public ServedPages, public testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingTheOrigin, IsRefusedAndThePageKeepsItsBridge) {
    const auto& [name, script, documentKept] = GetParam();
    auto* window = fixture.openWindow("main");
    ASSERT_NE(window, nullptr);
    auto* page = window->view()->page();
    // The mark lives on the document's window object, so it survives a refused navigation and is
    // lost when a fresh document is loaded.
    evalJs(page, "window.stillHere = true; true");
    evalJs(page, QString::fromUtf8(script));
    // The condition is never true, so this simply lets events run for half a second. Without it
    // the next wait could be met at once by the old page, which already has the title "test
    // index".
    waitFor([] { return false; }, std::chrono::milliseconds(500));
    ASSERT_TRUE(waitForLoad(page, "test index")) << name;
    EXPECT_EQ(page->url().toString().toStdString(), "quenlark://app/index.html") << name;
    // Checked only where the document must survive; the other rows make no claim about the mark.
    if (documentKept) EXPECT_TRUE(evalJs(page, "window.stillHere === true").toBool()) << name;
    // A fresh document sets up its bridge again, some time after its title is there, so a call
    // made straight away could come too early.
    ASSERT_TRUE(waitFor([&] { return evalJs(page, "!!window.bridge").toBool(); })) << name;
    const auto platform = settle(page, "platform", "call('platform')");
    EXPECT_TRUE(platform.value("ok").toBool()) << name;
}

// about:blank is committed by the engine without asking the shell: the window is taken back to
// its page (a fresh document), rather than the navigation being refused beforehand.
INSTANTIATE_TEST_SUITE_P(
    Table, LeavingTheOrigin,
    testing::Values(LeaveCase{"AboutBlank", "location.href = 'about:blank'; true", false},
                    LeaveCase{"AboutBlankReplace", "location.replace('about:blank'); true", false},
                    LeaveCase{"Data", "location.href = 'data:text/html,<p>x</p>'; true", true},
                    LeaveCase{"File", "location.href = 'file:///etc/hostname'; true", true},
                    LeaveCase{"OtherHost", "location.href = 'quenlark://other/index.html'; true", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Records notifications instead of showing them.
class NotifierSpy : public DesktopNotifier {
public:
    // The shell takes ownership of the notifier, so the records go into a list that the test holds
    // and can read directly.
    explicit NotifierSpy(QList<std::pair<QString, QString>>& shown) : shown_(shown) {}
    void notify(const QString& title, const QString& body) override {
        shown_.append({title, body});
    }

private:
    QList<std::pair<QString, QString>>& shown_;
};

// The notifier is set before the window opens, so this is the direct route; the test after it
// covers the notifications that come first.
TEST_F(ServedPages, NotificationsFromOurPagesReachTheDesktop) {
    QList<std::pair<QString, QString>> shown;
    fixture.shell().setNotifier(std::make_unique<NotifierSpy>(shown));
    auto* window = fixture.openWindow("main");
    ASSERT_NE(window, nullptr);
    auto* page = window->view()->page();

    // The request settles as "granted" without the test answering any prompt.
    const auto permission = settle(page, "permission", "Notification.requestPermission()");
    EXPECT_EQ(permission.value("value").toString().toStdString(), "granted");
    evalJs(page, "new Notification('Time to stop', { body: 'Lunch is at 12:10' }); true");
    ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown.front().first.toStdString(), "Time to stop");
    EXPECT_EQ(shown.front().second.toStdString(), "Lunch is at 12:10");
}

TEST_F(ServedPages, NotificationsShownBeforeTheNotifierExistsReachItWhenItComes) {
    // The app makes its notifier once the main page's first screen is drawn; a reminder due at
    // start may be shown before that.
    auto* window = fixture.openWindow("main");
    ASSERT_NE(window, nullptr);
    auto* page = window->view()->page();
    // Waits for the permission to settle, because a notification made without it would not be
    // shown.
    settle(page, "permission", "Notification.requestPermission()");
    evalJs(page, "new Notification('Overdue', { body: 'Stand-up at 9:30' }); true");
    evalJs(page, "new Notification('Also overdue', { body: 'Review' }); true");
    // Lets both notifications travel from the page to the shell while there is still no notifier.
    // Shortening this risks setting the notifier first and testing the ordinary route instead.
    QTest::qWait(300);

    QList<std::pair<QString, QString>> shown;
    fixture.shell().setNotifier(std::make_unique<NotifierSpy>(shown));
    // Checked without waiting: setNotifier itself must hand over what was held, before it returns.
    // The entries are then read in the order in which the page made them.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].first.toStdString(), "Overdue");
    EXPECT_EQ(shown[1].second.toStdString(), "Review");

    evalJs(page, "new Notification('Later', { body: '' }); true");
    // A total of exactly three shows that the new notification arrived and that the two held ones
    // were not delivered again.
    ASSERT_TRUE(waitFor([&] { return shown.size() == 3; }));
    EXPECT_EQ(shown[2].first.toStdString(), "Later");
}

}  // namespace

#include "page_origin_test.moc"
