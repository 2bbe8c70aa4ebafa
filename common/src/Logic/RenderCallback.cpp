/*
 * Keeps one process-wide linked list of render-callback hosts under a single mutex, so logic code
 * holding only a GraphicsEngine pointer can find its host. A host pushes itself onto the front
 * when constructed and unlinks itself when destroyed; of() walks the list under the same lock.
 */
#include "Logic/RenderCallback.h"

#include <mutex>

RenderCallback::~RenderCallback() {}

void RenderCallback::resizeCallback(RenderInfo&) {}

namespace {

// The hosts alive, newest first. Engines are few and made at load time.
std::mutex& hostsLock() {
    static std::mutex lock;
    return lock;
}
RenderCallbackHost* firstHost = nullptr;

}  // namespace

RenderCallbackHost::RenderCallbackHost(GraphicsEngine* owner) : engine(owner), next(nullptr) {
    std::lock_guard<std::mutex> hold(hostsLock());
    next = firstHost;
    firstHost = this;
}

RenderCallbackHost::~RenderCallbackHost() {
    std::lock_guard<std::mutex> hold(hostsLock());
    // Walking the links rather than the nodes lets the head be unlinked without a special case.
    for (RenderCallbackHost** link = &firstHost; *link; link = &(*link)->next)
        if (*link == this) {
            *link = next;
            break;
        }
}

RenderCallbackHost* RenderCallbackHost::of(GraphicsEngine* engine) {
    if (!engine) return nullptr;
    std::lock_guard<std::mutex> hold(hostsLock());
    for (RenderCallbackHost* h = firstHost; h; h = h->next)
        if (h->engine == engine) return h;
    return nullptr;
}
