#pragma once
// Scene-document loading shared by the loaders of every object kind (logic,
// graphics, sound).
//
// A scene document names one object per element, below a section element
// ("Graphics", "Sounds", "Logic", "KoruvantLevel", ...) that is either the
// root or the first child of that name of a root "Scene". A loader walks the
// section in document order: "Include" loads another document at that point
// (same section), "Property" sets a system property, any other element is
// created by its name and brought to life by the object itself.
//
// The loader owns what it creates: one record per opened document, holding
// the only references to the objects made from that document's own
// elements. Destroying the loader destroys them, the documents opened last
// first, each document's objects last created first. A load is never rolled
// back: objects made before a failing element stay.
//
// This layer knows neither the object factory nor the engines above it:
// EngineLoaderCore<T> keeps the records and asks its subclass, through
// openSource / bringToLife / letGo, for everything kind-specific. The
// loaders themselves, EngineObjectLoader<LogicBase>, <GraphicsBase> and
// <SoundBase>, are specialisations declared where the factory is known.
#include "RefPtr"
#include "String"
#include "Vector"
#include "core/Variable.h"

class System;
class TreeVisitor;

// Include nesting and the number of includes of one load are bounded, so
// that a document that includes itself, directly or through others, stops
// soon. The depth matches the nesting allowed for packages inside packages.
// The count covers the whole load, sub-scenes that objects load while it
// runs (ObjectList) included, so that they cannot multiply it.
const int kMaxIncludeDepth = 16;
const int kMaxIncludesPerLoad = 1024;

// The non-typed half of every loader: the document walk.
class EngineLoaderBase {
public:
    explicit EngineLoaderBase(System* system) : system(system) {}
    virtual ~EngineLoaderBase() {}
    EngineLoaderBase(const EngineLoaderBase&) = delete;
    EngineLoaderBase& operator=(const EngineLoaderBase&) = delete;

    // Loads each path of paths from package in turn, reading the named
    // section; documents get ids from nextFileId, parentId as parent. 0, or
    // -1 when an object element of one of these documents (not of the
    // documents they include) failed.
    int load_objects(int parentId, const String& section, System* system, const String& package,
                     const Vector<String>& paths, VariableRegistry* variables);

    // The condition of an "Include" or "Property": empty, or not exactly
    // three blank-separated words, or an operator other than "==" and "!=",
    // is true; else the system property named by the first word is compared
    // with the third word exactly. A missing property is created, empty.
    static bool checkCondition(System* system, const String& condition);

    System* system;
    // Id of the next document opened; 1 at the start of every load.
    int nextFileId = 0;
    // The first object element that failed in the documents this loader's
    // loads were given (not those they include), as its element name and
    // its "name" attribute (ObjectList "TerrainGraphics"); empty while
    // none has. It names what failed when a load's result is -1.
    String firstFailure;

protected:
    // Starts one load of one document: numbering from 1, fresh include
    // budget.
    int startLoad(const String& package, const String& path, const String& section, VariableRegistry* variables);

    // What a kind adds to the walk. A new record for a document just
    // opened (returns its index in the kind's records).
    virtual int addFile(int id, int parentId, const String& path) = 0;
    // The factory of one document, open while the document is read.
    virtual void openDocument() = 0;
    virtual void closeDocument() = 0;
    // Creates, brings to life and records (in the record at fileIndex) the
    // object of the element the reader stands on. Reports its own failure.
    // 0, or -1 when there is no object for the name or it failed.
    virtual int makeObject(int fileIndex, const String& elementName, TreeVisitor& reader) = 0;

private:
    void readSection(int fileIndex, int fileId, const String& path, const String& section, System* system,
                     const String& package, VariableRegistry* variables, TreeVisitor& reader, int* result);
    void include(int fileId, const String& path, const String& section, System* system, const String& package,
                 VariableRegistry* variables, TreeVisitor& reader);
    void setProperty(System* system, TreeVisitor& reader);

    // What the outermost load running has used of its includes, and
    // whether each bound has been reported (once per load).
    struct IncludeBudget {
        int includes = 0;
        bool depthReported = false;
        bool countReported = false;
    };
    // The budget of the outermost load in progress; loads run on the main
    // thread only.
    static IncludeBudget* activeBudget;

    int depth = 0;
    IncludeBudget* budget = nullptr;
};

// One opened document: its number within its load, the number of the
// document that included it (0 for the first), the path it was opened
// with, and the objects of its own elements in creation order.
template <class T>
struct LoadedFile {
    int id = 0;
    int parentId = 0;
    String path;
    Vector<RefPtr<T>, 10> objects;
};

// Creates objects of kind T by element name; null for a name that is not
// an object of that kind. One is opened per document.
template <class T>
class SceneObjectSource {
public:
    virtual ~SceneObjectSource() {}
    virtual T* create(const String& elementName) = 0;
};

// The two reports of a failing object element: "Failed to create object: %s",
// and "Failed to deserialize object: %s" followed by the element's XML on
// the standard output.
void reportSceneObjectNotCreated(const String& elementName);
void reportSceneObjectFailed(const String& elementName, TreeVisitor& reader);

// The typed half: records and objects of kind T.
template <class T>
class EngineLoaderCore : public EngineLoaderBase {
public:
    typedef LoadedFile<T> File;

    explicit EngineLoaderCore(System* system) : EngineLoaderBase(system) {}
    // Subclasses that let go of objects in their own way call releaseAll()
    // in their destructor; here it can only reach the base's letGo.
    ~EngineLoaderCore() override { releaseAll(); }

    // Every document opened through this loader, over all its loads, in
    // the order opened.
    Vector<RefPtr<File>, 10> files;

protected:
    // The object factory of one document.
    virtual RefPtr<SceneObjectSource<T>> openSource() = 0;
    // Lets a created object read its element and set itself up; 0 is
    // success.
    virtual int bringToLife(int fileId, T* object, TreeVisitor& reader) = 0;
    // Called right before the loader drops an object it made (a failed
    // one, or every one when the loader goes).
    virtual void letGo(T*) {}

    // Destroys every object: documents opened last first, objects created
    // last first.
    void releaseAll() {
        while (!files.empty()) {
            RefPtr<File> file = files.pop();
            while (!file->objects.empty()) {
                RefPtr<T> object = file->objects.pop();
                letGo(object.get());
            }
        }
    }

    int addFile(int id, int parentId, const String& path) override {
        RefPtr<File> file(new File());
        file->id = id;
        file->parentId = parentId;
        file->path = path;
        files.push_back(file);
        return int(files.size()) - 1;
    }
    void openDocument() override { sources.push_back(openSource()); }
    void closeDocument() override { sources.pop(); }
    int makeObject(int fileIndex, const String& elementName, TreeVisitor& reader) override {
        T* created = sources.last()->create(elementName);
        if (!created) {
            reportSceneObjectNotCreated(elementName);
            return -1;
        }
        RefPtr<T> object(created);
        File& file = *files[size_t(fileIndex)];
        if (bringToLife(file.id, created, reader) != 0) {
            reportSceneObjectFailed(elementName, reader);
            letGo(created);
            return -1;
        }
        file.objects.push_back(object);
        return 0;
    }

private:
    // The open documents' factories, innermost last.
    Vector<RefPtr<SceneObjectSource<T>>, 4> sources;
};

// The loader of kind T, specialised where the kind's engines and the object
// factory are known.
template <class T>
class EngineObjectLoader;
