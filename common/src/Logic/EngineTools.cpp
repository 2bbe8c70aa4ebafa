/*
 * Walks scene documents for the loaders: startLoad sets up a load's include budget and calls
 * load_objects, which opens each document, finds its section and hands its children to
 * readSection. readSection sends each element to include, setProperty or the subclass's
 * makeObject, and include calls load_objects again one level deeper. depth, nextFileId and
 * firstFailure belong to the loader, while one include budget is shared through the static
 * activeBudget by every load nested inside the outermost one.
 */
#include "Logic/EngineTools.h"

#include "core/Log.h"
#include "core/PathUtils.h"
#include "core/Property.h"
#include "core/PropertyTable.h"
#include "core/QuickXmlTreeVisitor.h"
#include "system/Resource.h"
#include "system/System.h"

void reportSceneObjectNotCreated(const String& elementName) {
    logError("Failed to create object: %s", elementName.c_str());
}

// Diagnostics go to the log alone: the standard output carries only the
// benchmark's result lines.
void reportSceneObjectFailed(const String& elementName, TreeVisitor& reader) {
    logError("Failed to deserialize object: %s", elementName.c_str());
    // The log escapes the element's line breaks (an attribute may hold them)
    // and keeps the one that ends its text, setting the next line off.
    logError("The object's element: %s", reader.toString().c_str());
}

bool EngineLoaderBase::checkCondition(System* system, const String& condition) {
    if (condition.isEmpty()) return true;
    Vector<String> words = condition.tokenize(' ');
    // Any other word count passes without a lookup, e.g. "level == 3 x" (four words) is true.
    if (words.size() != 3) return true;
    const String& value = system->getVariables()->get(words[0])->value;
    if (words[1] == "==") return value == words[2];
    if (words[1] == "!=") return !(value == words[2]);
    return true;
}

// Null between loads; startLoad points it at a budget on its own stack only while the outermost
// load runs.
EngineLoaderBase::IncludeBudget* EngineLoaderBase::activeBudget = nullptr;

int EngineLoaderBase::startLoad(const String& package, const String& path, const String& section,
                                VariableRegistry* variables) {
    // Numbering and depth restart with every call, even for a load nested inside another, while
    // the budget below carries over.
    nextFileId = 1;
    depth = 0;
    // A load started by an object of another load shares that load's
    // budget.
    IncludeBudget own;
    bool outermost = activeBudget == nullptr;
    if (outermost) activeBudget = &own;
    budget = activeBudget;
    Vector<String> paths;
    paths.push_back(path);
    int result = load_objects(0, section, system, package, paths, variables);
    budget = nullptr;
    if (outermost) activeBudget = nullptr;
    return result;
}

int EngineLoaderBase::load_objects(int parentId, const String& section, System* sys, const String& package,
                                   const Vector<String>& paths, VariableRegistry* variables) {
    int result = 0;
    for (const String& path : paths) {
        RefPtr<Resource> resource = sys->getResource(package, path);
        if (!resource) {
            logError("EngineObjectLoader: Failed to open: \"%s\" \"%s\"", package.c_str(), path.c_str());
            continue;
        }
        // The record is added before parsing, so a document that fails to parse still takes an id
        // and keeps an empty record.
        int fileId = nextFileId++;
        int fileIndex = addFile(fileId, parentId, path);
        // The reader points into the resource's bytes; both live until the
        // document is done.
        QuickXmlTreeVisitor reader(resource->getData(), size_t(resource->getSize()), sys->getVariables(), variables);
        // An unreadable or unparsable document is skipped without touching result; only a failing
        // object element makes it -1.
        if (reader.state() != QuickXmlDocument::Complete) {
            logError("Error parsing \"%s\"", path.c_str());
            continue;
        }
        // Without a root "Scene" the section is looked for at the root level itself.
        bool inScene = reader.enter("Scene");
        // The factory is pushed before the section is read and popped after it, so an included
        // document's elements come from its own factory and the outer one is back in use when the
        // include returns.
        openDocument();
        if (reader.enter(section.c_str())) {
            readSection(fileIndex, fileId, path, section, sys, package, variables, reader, &result);
            reader.leave();
        }
        closeDocument();
        if (inScene) reader.leave();
    }
    return result;
}

void EngineLoaderBase::readSection(int fileIndex, int fileId, const String& path, const String& section, System* sys,
                                   const String& package, VariableRegistry* variables, TreeVisitor& reader,
                                   int* result) {
    // The leave at the end pairs with this enterFirstChild; an empty section returns at once with
    // nothing to leave.
    if (!reader.enterFirstChild()) return;
    while (reader.next()) {
        String element = reader.name();
        if (element == "Include") {
            include(fileId, path, section, sys, package, variables, reader);
        } else if (element == "Property") {
            setProperty(sys, reader);
        } else if (makeObject(fileIndex, element, reader) != 0) {
            *result = -1;
            // Only documents at depth 0 and only the first failure count: an ObjectList named
            // TerrainGraphics gives ObjectList "TerrainGraphics", a nameless one just ObjectList.
            if (depth == 0 && firstFailure.isEmpty()) {
                String objectName;
                reader.attr("name", &objectName);
                firstFailure = objectName.isEmpty() ? element : element + " \"" + objectName + "\"";
            }
        }
    }
    reader.leave();
}

void EngineLoaderBase::include(int fileId, const String& path, const String& section, System* sys,
                               const String& package, VariableRegistry* variables, TreeVisitor& reader) {
    String file;
    String condition;
    reader.attr("file", &file).attr("condition", &condition);
    if (!checkCondition(sys, condition)) return;
    // Resolved against the including document's path. With depth starting at 0, an include is
    // refused at depth 16, so one chain holds at most 17 documents.
    String included = joinPath(path, file);
    // Each bound is reported once per load, at the first include it stops:
    // a looping document would otherwise repeat the line at every level.
    if (depth >= kMaxIncludeDepth) {
        if (!budget->depthReported)
            logError("EngineObjectLoader: \"%s\" includes \"%s\" deeper than %d levels, not loaded", path.c_str(),
                     included.c_str(), kMaxIncludeDepth);
        budget->depthReported = true;
        return;
    }
    // Checked after the depth, so an include stopped for depth does not use up the count.
    if (budget->includes >= kMaxIncludesPerLoad) {
        if (!budget->countReported)
            logError("EngineObjectLoader: \"%s\" includes \"%s\" past %d includes in one load, not loaded",
                     path.c_str(), included.c_str(), kMaxIncludesPerLoad);
        budget->countReported = true;
        return;
    }
    ++budget->includes;
    long colon = file.find(':');
    // The part before ':' is pushed as the system's package while the included document loads and
    // popped afterwards.
    if (colon >= 0) sys->pushPackage(file.substring(0, size_t(colon)));
    Vector<String> paths;
    paths.push_back(included);
    ++depth;
    // A failure inside the included document is reported there and leaves
    // this document's result alone.
    load_objects(fileId, section, sys, package, paths, variables);
    --depth;
    if (colon >= 0) sys->popPackage();
}

void EngineLoaderBase::setProperty(System* sys, TreeVisitor& reader) {
    String name;
    String condition;
    String value;
    reader.attr("name", &name).attr("condition", &condition).attr("default", &value);
    if (!checkCondition(sys, condition)) return;
    // The value comes from the "default" attribute, so a property element can never set a property
    // to empty.
    if (name.isEmpty() || value.isEmpty()) return;
    sys->getVariables()->get(name)->set(value);
}
