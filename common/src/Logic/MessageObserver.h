#pragma once
// What a message board delivers to, and the small adapters through which
// logic objects hand it their code. The board owns a registered adapter and
// deletes it when the registration's token is released. Every adapter
// ignores kind 2 (the board is going away) and treats kinds 0 (first
// message of a name, or an immediate readAndObserve notification) and 1 (a
// later message) alike.
#include <utility>

#include "Logic/MessageValue.h"

class MessageObserver {
public:
    enum Kind { First = 0, Update = 1, BoardDestroyed = 2 };

    virtual ~MessageObserver() {}
    virtual void notify(int kind, const Message* message) = 0;
};

// Calls a callable with the message (an inline handler or a std::function).
template <class F>
class MessageFnCallback : public MessageObserver {
public:
    explicit MessageFnCallback(F f) : fn(std::move(f)) {}
    void notify(int kind, const Message* message) override {
        if (kind == BoardDestroyed) return;
        fn(message);
    }

private:
    F fn;
};

template <class F>
MessageFnCallback<F>* makeMessageFnCallback(F f) {
    return new MessageFnCallback<F>(std::move(f));
}

// Calls object->method(message).
template <class T>
class MessageMethodCallback : public MessageObserver {
public:
    typedef void (T::*Method)(const Message*);
    MessageMethodCallback(T* object, Method method) : object(object), method(method) {}
    void notify(int kind, const Message* message) override {
        if (kind == BoardDestroyed) return;
        (object->*method)(message);
    }

private:
    T* object;
    Method method;
};

// Calls object->method() without the message.
template <class T>
class MessageMethodCallback_0 : public MessageObserver {
public:
    typedef void (T::*Method)();
    MessageMethodCallback_0(T* object, Method method) : object(object), method(method) {}
    void notify(int kind, const Message*) override {
        if (kind == BoardDestroyed) return;
        (object->*method)();
    }

private:
    T* object;
    Method method;
};

// Calls object->method(a) with a stored argument, without the message.
template <class T, class A>
class MessageMethodCallback_A1 : public MessageObserver {
public:
    typedef void (T::*Method)(A);
    MessageMethodCallback_A1(T* object, Method method, A a) : object(object), method(method), a(a) {}
    void notify(int kind, const Message*) override {
        if (kind == BoardDestroyed) return;
        (object->*method)(a);
    }

private:
    T* object;
    Method method;
    A a;
};

// Calls object->method(message, a) with a stored argument.
template <class T, class A>
class MessageMethodCallback_MA1 : public MessageObserver {
public:
    typedef void (T::*Method)(const Message*, A);
    MessageMethodCallback_MA1(T* object, Method method, A a) : object(object), method(method), a(a) {}
    void notify(int kind, const Message* message) override {
        if (kind == BoardDestroyed) return;
        (object->*method)(message, a);
    }

private:
    T* object;
    Method method;
    A a;
};

// Calls object->method(message, a, b) with two stored arguments.
template <class T, class A, class B>
class MessageMethodCallback_A2 : public MessageObserver {
public:
    typedef void (T::*Method)(const Message*, A, B);
    MessageMethodCallback_A2(T* object, Method method, A a, B b) : object(object), method(method), a(a), b(b) {}
    void notify(int kind, const Message* message) override {
        if (kind == BoardDestroyed) return;
        (object->*method)(message, a, b);
    }

private:
    T* object;
    Method method;
    A a;
    B b;
};
