/*
 * Builds the ranking page from score-server replies and the local device's last score. deSerialize
 * reads the attributes, resolves the layout manager, scroller and quad graphics, loads the row
 * template and subscribes to board messages. refresh then either starts an HTTP fetch, whose reply
 * reaches onReply, or reorders the rows locally. Both paths end in finish, which rebuilds the row
 * quads from the template, asks the layout manager for a layout whose callback scrolls to the
 * local row, and posts the configured messages. Row boxes are named "<name>-item-N-box", which
 * rowIndexOf parses back so that handleTouch can map a touch to an entry.
 */
#include "ScoreList.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Logic/LogicEngine.h"
#include "core/Log.h"
#include "core/PathUtils.h"
#include "core/Property.h"
#include "core/PropertyTable.h"
#include "core/QuickXmlTreeVisitor.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/LayoutManager.h"
#include "system/System.h"
#include "system/SystemSettings.h"
#include "ui/PageScroller.h"

namespace {

// Returns an empty String when there is no system, no variable table or no property under key, so
// callers treat absent and empty alike.
String systemProperty(System* system, const char* key) {
    PropertyTable* table = system ? system->getVariables() : nullptr;
    Property* p = table ? table->lookup(String(key)) : nullptr;
    return p ? p->value : String();
}

// The icon of a device category. An unknown category is logged once per
// list of rows, however many entries name it: reported holds those logged.
String iconOf(const String& category, Vector<String, 10>& reported) {
    // Desktop and laptop share one icon. An empty category and "other" fall through to the
    // question icon without a log line.
    if (category == "desktop" || category == "laptop") return String("fa-desktop.png");
    if (category == "phone") return String("fa-mobile-phone.png");
    if (category == "tablet") return String("fa-tablet.png");
    if (!(category.isEmpty() || category == "other") && !reported.contains(category)) {
        logError("unknown category \"%s\"", category.c_str());
        reported.push_back(category);
    }
    return String("fa-question-circle.png");
}

// Whether the text has a character other than a space.
bool hasVisibleText(const String& text) {
    // Example: a server row with no vendor and no renderer has the glInfo " " (plainText("") + " "
    // + ""), which gives false.
    for (const char* c = text.c_str(); *c; ++c)
        if (*c != ' ') return true;
    return false;
}

}  // namespace

// alive starts true and is shared with every callable that refresh and refreshLayout hand out;
// localEntry is marked local before deSerialize fills it.
ScoreList::ScoreList() : alive(std::make_shared<bool>(true)) { localEntry.isLocal = true; }

// alive is cleared first, so a reply or layout callback that still runs afterwards returns at
// once. Then the pending request and every registration in tokens (board observers, render
// callback, touch handler) are released.
ScoreList::~ScoreList() {
    *alive = false;
    pendingFetch.reset();
    tokens.clear();
}

// Accepts only a whole non-negative decimal within int: "42" gives 42, while "", "4x", "-3" and
// "99999999999" give -1. errno is reset so that an ERANGE from strtol is not mistaken for a stale
// value.
int ScoreList::parseDeviceId(const String& text) {
    if (text.isEmpty()) return -1;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0' || n < 0 || n > INT_MAX) return -1;
    return int(n);
}

int ScoreList::deSerialize(System* sys, GraphicsEngine* engine, LogicEngine* logic, TreeVisitor& v, bool) {
    String managerName, scrollerName, levelsFile, levelsInit;
    v.attr("objectName", &name)
        .attr("layoutManager", &managerName)
        .attr("scroller", &scrollerName)
        .attr("quadGraphics", &quadGraphicsName)
        .attr("itemFile", &itemFile)
        .attr("rxrefresh", &rxRefresh)
        .attr("txloaded", &txLoaded)
        .attr("txloadfailed", &txLoadFailed)
        .attr("txempty", &txEmpty)
        .attr("txfilled", &txFilled)
        .attr("scoreUrl", &scoreUrl)
        .attr("levelsFile", &levelsFile)
        .attr("levelsInit", &levelsInit);
    system = sys;
    if (scoreUrl.startsWith("res://") && system) scoreUrl = system->getString(scoreUrl.substring(6, scoreUrl.length()));
    if (system) httpClient = system->getHttpClient();
    board = logic->getMessageBoard();

    // The order matters: system must be set before describeLocalDevice reads properties, findPeers
    // needs quadGraphicsName from the attributes above, and the template must load before the
    // first refresh builds rows.
    describeLocalDevice();
    findPeers(engine, logic, managerName, scrollerName);
    // A missing or unparsable template is the only failure that makes deSerialize return -1; an
    // empty itemFile just leaves the rows unbuilt.
    if (!itemFile.isEmpty() && !loadItemTemplate()) return -1;
    if (!levelsFile.isEmpty()) analyzeLevels(levelsFile, levelsInit);

    // Each observer's token is kept in tokens so that the destructor ends the subscription.
    tokens.push_back(
        board->observe("setting:score_last", new MessageMethodCallback<ScoreList>(this, &ScoreList::onScoreLast)));
    tokens.push_back(board->observe("setting:dev_id", new MessageMethodCallback<ScoreList>(this, &ScoreList::onDevId)));
    if (RenderCallbackHost* host = RenderCallbackHost::of(engine))
        tokens.push_back(host->addRenderCallback(static_cast<RenderCallback*>(this)));
    // Listed, so that routers and tests find it by name.
    logic->add(this);
    // The first fetch starts only after the observers are registered. With no HTTP client, the
    // same call rebuilds locally.
    if (!scoreUrl.isEmpty()) refresh(true);
    if (!rxRefresh.isEmpty())
        tokens.push_back(board->observe(rxRefresh, new MessageMethodCallback<ScoreList>(this, &ScoreList::onRefresh)));
    return 0;
}

void ScoreList::describeLocalDevice() {
    String model = systemProperty(system, "device.pretty_model");
    if (model.isEmpty()) model = systemProperty(system, "device.model");
    // The local name is bold, and plainText guards the model, so a model starting with '<' is
    // shown as text: "<x>" becomes "<b> <x> (local)</b>".
    localEntry.name = String("<b>") + plainText(model) + " (local)</b>";
    localEntry.category = systemProperty(system, "device.category");
    localEntry.isLocal = true;
    // The device's server id: stored by a submission; the universe does not
    // publish it at start, so it is read from the store here.
    RefPtr<SystemSettings> settings = system ? system->getSettings() : RefPtr<SystemSettings>();
    // Without settings, or with a stored value that is not a plain non-negative number, the id is
    // -1.
    localEntry.deviceId = settings ? parseDeviceId(settings->get(String("dev_id"))) : -1;
}

void ScoreList::findPeers(GraphicsEngine* engine, LogicEngine* logic, const String& managerName,
                          const String& scrollerName) {
    // Each of the three peers is optional. A name that finds nothing leaves its pointer null
    // without a log line; only an object of the wrong type is logged.
    if (!managerName.isEmpty()) {
        LogicBase* found = logic->find(managerName);
        layoutManager = dynamic_cast<LayoutManager*>(found);
        if (found && !layoutManager)
            logError("ScoreList[%s] layoutManager \"%s\" is not a LayoutManager", name.c_str(), managerName.c_str());
    }
    if (!scrollerName.isEmpty()) {
        LogicBase* found = logic->find(scrollerName);
        scroller = dynamic_cast<PageScroller*>(found);
        if (found && !scroller)
            logError("ScoreList[%s] scroller \"%s\" is not a PageScroller", name.c_str(), scrollerName.c_str());
    }
    if (!quadGraphicsName.isEmpty() && engine) {
        GraphicsBase* found = engine->findGraphics(quadGraphicsName);
        quadGraphics = dynamic_cast<QuadGraphics*>(found);
        if (found && !quadGraphics)
            logError("ScoreList[%s] quadGraphics \"%s\" is not a QuadGraphics", name.c_str(), quadGraphicsName.c_str());
        // Registered with the page itself: a touch on a row arrives here
        // with the row quad's name.
        if (quadGraphics) tokens.push_back(quadGraphics->addScreenGraphicsHandler(this));
    }
}

bool ScoreList::loadItemTemplate() {
    // The template is read from "scenes/" + itemFile; without a system it counts as missing.
    RefPtr<Resource> r = system ? system->getResource(joinPath(String("scenes/"), itemFile)) : RefPtr<Resource>();
    if (!r) {
        logError("ScoreList[%s] Failed to find \"%s\"", name.c_str(), itemFile.c_str());
        return false;
    }
    // The bytes are copied into the member templateText, and itemTemplate is parsed from that
    // copy, because the parsed document refers to the bytes it was given.
    templateText = String(reinterpret_cast<const char*>(r->getData()), 0, size_t(r->getSize()));
    itemTemplate = RefPtr<QuickXmlDocument>(new QuickXmlDocument(reinterpret_cast<const uint8_t*>(templateText.c_str()),
                                                                 templateText.length(), QuickXmlDocument::Xml, 0));
    // A partial parse is discarded, so rebuildRows sees no template and builds nothing.
    if (itemTemplate->state() != QuickXmlDocument::Complete) {
        logError("ScoreList[%s] Failed to parse \"%s\"", name.c_str(), itemFile.c_str());
        itemTemplate.reset();
        return false;
    }
    return true;
}

void ScoreList::analyzeLevels(const String& levelsFile, const String& levelsInit) {
    Vector<String> pieces;
    // levelsInit must split at ':' into exactly two pieces, as in "a:b"; anything else skips the
    // analysis without a log line.
    levelsInit.split(':', pieces);
    if (pieces.size() != 2) return;
    KoruvantLevelAnalyzer analyzer(system);
    if (!analyzer.analyze(levelsFile, pieces[0], pieces[1], levelReport))
        logError("ScoreList: Failed to analyze levels! [file %s]", levelsFile.c_str());
}

void ScoreList::onScoreLast(const Message* m) {
    // A new score replaces the local one and triggers a local reorder, not a fetch.
    localEntry.score = ScoreValue::parse(m->value.toString(0));
    refresh(false);
}

void ScoreList::onDevId(const Message* m) {
    // Rows already inserted carry a copy of localEntry, so their id is updated too; refreshLayout
    // finds the local row by this id.
    localEntry.deviceId = parseDeviceId(m->value.toString(0));
    for (ScoreEntry& e : entries)
        if (e.isLocal) e.deviceId = localEntry.deviceId;
}

// The first word of the message value decides: nonzero fetches from the server, while zero or an
// empty value reorders locally.
void ScoreList::onRefresh(const Message* m) { refresh(!m->value.empty() && m->value.words[0] != 0); }

void ScoreList::refresh(bool fetch) {
    // An empty address would only fail: it refreshes locally.
    if (fetch && httpClient && !scoreUrl.isEmpty()) {
        // The callable holds a copy of alive and a raw this; the flag, not the pointer, decides
        // whether the list may be touched.
        std::shared_ptr<bool> live = alive;
        ScoreList* self = this;
        // Releasing the previous request first means that only this latest fetch can reach
        // onReply.
        pendingFetch.reset();
        pendingFetch = httpClient->get(scoreUrl, [live, self](int status, String body) {
            if (!*live) return;
            self->onReply(status, body);
        });
        // Nothing is rebuilt now; onReply does that when the answer arrives.
        return;
    }
    // The local row is placed only when it has a name and a valid score. Any old local row is
    // removed first, so a changed score moves the row instead of adding a second one.
    if (!localEntry.name.isEmpty() && localEntry.score.isValid()) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].isLocal) continue;
            entries.removeAt(i);
            break;
        }
        insertLocal();
    }
    finish(true);
}

// Binary search over entries sorted best (highest toInt) first. On a tie it returns the position
// after the whole run of equal scores. Example: for scores 90, 80, 80, 70, the value 80 hits mid
// 2, scans on to 3 and returns 3. The value 85 narrows hi to 1 and lo to 1 and returns 1. An empty
// list returns 0.
size_t ScoreList::insertPosition(const Vector<ScoreEntry, 10>& list, const ScoreValue& score) {
    int value = score.toInt();
    size_t lo = 0, hi = list.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        int probe = list[mid].score.toInt();
        if (probe == value) {
            // mid may land anywhere in a run of equal scores; scanning forward from it reaches the
            // run's end.
            size_t end = mid;
            while (end < list.size() && list[end].score.toInt() == value) ++end;
            return end;
        }
        if (probe < value)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void ScoreList::insertLocal() {
    size_t at = insertPosition(entries, localEntry.score);
    entries.insertAt(at, localEntry);
}

// Example: "<b>x" becomes " <b>x", while "x" and the empty string are returned unchanged.
String ScoreList::plainText(const String& text) {
    if (text.startsWith("<")) return String(" ") + text;
    return text;
}

bool ScoreList::parseResults(const String& body, Vector<ScoreEntry, 10>& out) {
    // The body is parsed as JSON. If it is not a complete document, out is left untouched and the
    // result is false.
    QuickXmlDocument doc(reinterpret_cast<const uint8_t*>(body.c_str()), body.length(), QuickXmlDocument::Json, 0);
    if (doc.state() != QuickXmlDocument::Complete) return false;
    out.clear();
    QuickXmlTreeVisitor v(doc, nullptr, nullptr);
    // A document without "results" counts as a valid empty list: out is already cleared and the
    // result is true.
    if (!v.enter("results")) return true;
    if (v.enterFirstChild()) {
        size_t read = 0;
        while (v.next()) {
            // The check runs before each element is read, so exactly kMaxResults entries are kept,
            // and the log line appears only when one more follows.
            if (read == kMaxResults) {
                logError("ScoreList: the reply holds more than %zu results; the rest are dropped", kMaxResults);
                break;
            }
            ++read;
            String model, publicName, category, vendor, renderer;
            // -1 marks an attribute the element does not have.
            int64_t median = -1, devId = -1;
            v.attr("model", &model)
                .attr("public_name", &publicName)
                .attr("category", &category)
                .attr("gl_vendor", &vendor)
                .attr("gl_renderer", &renderer)
                .attr("median_score", &median)
                .attr("dev_id", &devId);
            ScoreEntry e;
            // The name falls back from public_name to model to "Unknown " + category, e.g.
            // "Unknown phone" when both are empty.
            e.name = !publicName.isEmpty() ? publicName : !model.isEmpty() ? model : String("Unknown ") + category;
            e.name = plainText(e.name);
            e.category = category;
            e.glInfo = plainText(vendor) + " " + renderer;
            // Medians outside 0..INT_MAX give a default ScoreValue; ids outside the int range give
            // -1 rather than a truncated number.
            e.score = median < 0 || median > INT_MAX ? ScoreValue() : ScoreValue(int(median));
            e.deviceId = devId < INT_MIN || devId > INT_MAX ? -1 : int(devId);
            out.push_back(e);
        }
        v.leave();
    }
    return true;
}

void ScoreList::onReply(int status, const String& body) {
    // The answered request's registration is released before anything else.
    pendingFetch.reset();
    if (status == 200) {
        Vector<ScoreEntry, 10> parsed;
        if (!parseResults(body, parsed)) {
            // At most 20 bytes of the body go into the log.
            String prefix = body.substring(0, body.length() < 20 ? body.length() : 20);
            logError("Failed to parse response [size %d] [prefix %s]", int(body.length()), prefix.c_str());
            // The list stays, but the page must not wait for ever.
            if (!txLoadFailed.isEmpty()) board->post(txLoadFailed);
            return;
        }
        // The parsed list replaces the old one as a whole, and then the local row is placed into
        // it.
        entries = parsed;
        if (!localEntry.name.isEmpty() && localEntry.score.isValid()) insertLocal();
        finish(true);
        return;
    }
    // Any status other than 200 drops the server rows. Only the local row remains, if it has a
    // name and a valid score, and finish is told that the load failed.
    logError("Failed to fetch score: %d", status);
    entries.clear();
    if (!localEntry.name.isEmpty() && localEntry.score.isValid()) entries.push_back(localEntry);
    finish(false);
}

void ScoreList::finish(bool loaded) {
    rebuildRows();
    refreshLayout();
    // Two posts per rebuild: first whether rows exist (txEmpty or txFilled), then the load outcome
    // (txLoaded or txLoadFailed). Empty names are skipped.
    const String& rows = entries.empty() ? txEmpty : txFilled;
    if (!rows.isEmpty()) board->post(rows);
    const String& message = loaded ? txLoaded : txLoadFailed;
    if (!message.isEmpty()) board->post(message);
}

void ScoreList::rebuildRows() {
    // Old quads are removed even when no new rows can be built, so a page without a template or
    // graphics ends up empty rather than stale.
    if (quadGraphics) quadGraphics->removeQuads(rowQuads);
    rowQuads.clear();
    if (!quadGraphics || !itemTemplate) return;
    // Each row is anchored on the previous row's box, and the first row on "score-anchor".
    String prev("score-anchor");
    String font = systemProperty(system, "font");
    Vector<String, 10> reportedCategories;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ScoreEntry& e = entries[i];
        // Names follow "<name>-item-<i>"; the box "<name>-item-3-box" is what rowIndexOf later
        // parses back to 3.
        String base = String::format("%s-item-%d", name.c_str(), int(i));
        String box = base + "-box";
        // The local row is always "#606060", and a lone row is black. Other rows alternate: odd
        // indexes get "#303030", even ones "#404040".
        const char* color = e.isLocal ? "#606060" : entries.size() == 1 ? "#000000" : (i % 2) ? "#303030" : "#404040";
        PropertyTable row(17);
        row.get(String("model"))->set(e.name);
        row.get(String("score"))->set(e.score.toString());
        // Zero-padded to three digits: a score of 7 gives "007".
        row.get(String("scoreval"))->set(String::format("%03d", e.score.toInt()));
        row.get(String("glinfo"))->set(e.glInfo);
        row.get(String("icon"))->set(iconOf(e.category, reportedCategories));
        row.get(String("font"))->set(font);
        row.get(String("item-id"))->set(String::format("%d", int(i)));
        row.get(String("prev-item-box"))->set(prev);
        row.get(String("item-box"))->set(box);
        row.get(String("item-base"))->set(base);
        row.get(String("item-model"))->set(base + "-model");
        row.get(String("item-glinfo"))->set(base + "-glinfo");
        row.get(String("item-score"))->set(base + "-score");
        row.get(String("color"))->set(String(color));
        // A row without a GL line (the local one) shows its model in the
        // middle of the row instead of above an empty line.
        bool glLine = hasVisibleText(e.glInfo);
        row.get(String("model-valign"))->set(String(glLine ? "TopBorder" : "CenterIn"));
        row.get(String("model-offset"))->set(String(glLine ? "0.008" : "0"));
        // The visitor reads the template with row as its property table. Each child of the root's
        // first child becomes one quad, which is kept in rowQuads for the next rebuild to remove.
        QuickXmlTreeVisitor v(*itemTemplate, &row, nullptr);
        if (v.enterFirstChild()) {
            if (v.next() && v.enterFirstChild()) {
                while (v.next()) rowQuads.push_back(quadGraphics->appendQuad(v));
                v.leave();
            }
            v.leave();
        }
        prev = box;
    }
}

// Without a layout manager nothing is laid out or scrolled.
void ScoreList::refreshLayout() {
    if (!layoutManager) return;
    std::shared_ptr<bool> live = alive;
    ScoreList* self = this;
    // The layout callback may run after the list is gone, so it checks alive first, as the fetch
    // callback does.
    layoutManager->buildLayout([live, self]() {
        if (!*live || !self->scroller) return;
        self->scroller->refresh();
        long k = -1;
        // The local row is the first entry whose deviceId matches localEntry's, and the view
        // scrolls so that it sits two rows below the top. Example: a local row at index 5 scrolls
        // to item 3; at index 1, or when it is not found (k = -1), the view scrolls to item 0.
        for (size_t i = 0; i < self->entries.size(); ++i) {
            if (self->entries[i].deviceId == self->localEntry.deviceId) {
                k = long(i);
                break;
            }
        }
        self->scroller->scrollToItem(int(k - 2 > 0 ? k - 2 : 0));
    });
}

// Searches backwards for "-item-" and then reads digits that must be followed by "-box". Example:
// "page-item-12-box" gives 12, while "page-item-box" and "page-item-4-model" give -1.
long ScoreList::rowIndexOf(const String& hitName) {
    static const char kMark[] = "-item-";
    const char* s = hitName.c_str();
    size_t n = hitName.length();
    // The last "-item-N-box" in the name (the quad's own name ends so).
    for (size_t at = n; at-- > 0;) {
        // Starting points where the six-byte mark would run past the end are skipped.
        if (at + 6 > n || std::memcmp(s + at, kMark, 6) != 0) continue;
        size_t i = at + 6;
        long value = 0;
        size_t digits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            // A number too long for a long makes the whole result -1 instead of wrapping around.
            if (value > (LONG_MAX - 9) / 10) return -1;
            value = value * 10 + (s[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || i + 4 > n || std::memcmp(s + i, "-box", 4) != 0) continue;
        return value;
    }
    return -1;
}

int ScoreList::handleTouch(int, int, int, const Vec2f*, const String* hitName, float, float, int, int) {
    if (!hitName) return NotHandled;
    long i = rowIndexOf(*hitName);
    // A -1 from rowIndexOf and an index beyond the current entries both give NotHandled.
    if (i < 0 || size_t(i) >= entries.size()) return NotHandled;
    // Two posts per touch: first the model name as a string, then the device id (-1 when unknown)
    // as an integer.
    MessageValue& model = board->post("ui:open-device-model");
    model.setString(entries[size_t(i)].name);
    board->post("ui:open-device").appendInt(entries[size_t(i)].deviceId);
    return Handled;
}
