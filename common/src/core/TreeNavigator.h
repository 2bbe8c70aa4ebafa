#pragma once
// TreeNavigator: what readers and writers of a document tree share: step into
// a named child element and back out of it.
class TreeNavigator {
public:
    virtual ~TreeNavigator() {}
    // Reader: moves into the first child of that name (false when there is
    // none). Writer: opens a new child of that name (always true).
    virtual bool enter(const char* name) = 0;
    // Back to the level above; with no level open it does nothing.
    virtual void leave() = 0;
};
