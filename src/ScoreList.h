#pragma once
// ScoreList: the ranking page. It fetches the results from the score
// server (an HTTP GET of "scoreUrl"), inserts this device with its last
// score at its place, builds one row of quads per entry from an item
// template into a QuadGraphics, has the page laid out and scrolled so that
// the device is in view, and turns a touch on a row into
// "ui:open-device-model" and "ui:open-device". It posts "txloaded" or
// "txloadfailed" after every rebuild.
//
// Only the latest fetch counts: a new one releases the one pending, an
// answered request's registration is released, and a reply that arrives
// after the list is gone does nothing. Server texts are shown as plain
// text; the device's own row is bold.
#include <memory>

#include "RefPtr"
#include "String"
#include "Vector"

#include "KoruvantLevelAnalyzer.h"
#include "Logic/LogicBase.h"
#include "Logic/MessageBoard.h"
#include "Logic/RenderCallback.h"
#include "ScoreValue.h"
#include "core/QuickXmlDocument.h"
#include "graphics/QuadGraphics.h"
#include "graphics/ScreenGraphicsHandler.h"
#include "system/SystemHttpClient.h"

class LayoutManager;
class PageScroller;

struct ScoreEntry {
    int deviceId = 0;
    String name;
    String category;
    String glInfo;
    ScoreValue score;
    bool isLocal = false;
};

class ScoreList : public LogicBase, public RenderCallback, public ScreenGraphicsHandler {
public:
    // Replies with more results than this are cut there.
    static constexpr size_t kMaxResults = 1000;

    ScoreList();
    ~ScoreList() override;
    ScoreList(const ScoreList&) = delete;
    ScoreList& operator=(const ScoreList&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& v, bool flag) override;
    void renderCallback(int, RenderInfo&) override {}
    int handleTouch(int phase, int pointerId, int extra, const Vec2f* size, const String* hitName, float x, float y,
                    int inside, int captured) override;

    // Reloads: with fetch (and a client and an address) asks the server and
    // waits for the reply; otherwise moves the local row to its place and
    // rebuilds at once.
    void refresh(bool fetch);
    void refreshLayout();
    // Handles one reply (status, body).
    void onReply(int status, const String& body);

    // The entries of a 200 reply's body; false when it is no JSON document.
    // At most kMaxResults entries are read.
    static bool parseResults(const String& body, Vector<ScoreEntry, 10>& out);
    // The row index named in a hit name ("...-item-N-box"), or -1.
    static long rowIndexOf(const String& hitName);
    // Text drawn as plain text: markup starts with '<', so such text gets a
    // leading space.
    static String plainText(const String& text);
    // The position the local row takes among entries ordered best first.
    static size_t insertPosition(const Vector<ScoreEntry, 10>& entries, const ScoreValue& score);

    String name;
    String quadGraphicsName;
    String itemFile;
    String scoreUrl;
    String rxRefresh;
    String txLoaded;
    String txLoadFailed;
    // Posted after each rebuild: the list has no rows, or it has some (a
    // page shows a hint in place of an empty list).
    String txEmpty;
    String txFilled;
    RefPtr<QuickXmlDocument> itemTemplate;
    Vector<RefPtr<Token>, 10> tokens;
    QuadGraphics* quadGraphics = nullptr;
    LayoutManager* layoutManager = nullptr;
    PageScroller* scroller = nullptr;
    MessageBoard* board = nullptr;
    System* system = nullptr;
    RefPtr<SystemHttpClient> httpClient;
    KoruvantLevelAnalyzer::Report levelReport;
    Vector<ScoreEntry, 10> entries;
    Vector<RefPtr<QuadGraphics::Quad>, 10> rowQuads;
    ScoreEntry localEntry;
    // The pending fetch, released when a newer one starts or it is answered.
    RefPtr<Token> pendingFetch;

private:
    // The steps of deSerialize: the local row's name, category and server
    // id; the layout manager, scroller and quad graphics named by the
    // document; the row template (false, logged, when it is missing or
    // broken); the level report of the levels file.
    void describeLocalDevice();
    void findPeers(GraphicsEngine* engine, LogicEngine* logic, const String& managerName, const String& scrollerName);
    bool loadItemTemplate();
    void analyzeLevels(const String& levelsFile, const String& levelsInit);
    void onScoreLast(const Message* m);
    void onRefresh(const Message* m);
    void onDevId(const Message* m);
    void insertLocal();
    void finish(bool loaded);
    void rebuildRows();
    // The text of the stored setting "dev_id" as a number, -1 when absent
    // or not a number.
    static int parseDeviceId(const String& text);
    // Tells a reply callable whether the list still lives.
    std::shared_ptr<bool> alive;
    // Template bytes (the document refers to them).
    String templateText;
};
