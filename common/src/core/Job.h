#pragma once
// Job: a unit of work for a WorkerThread. Jobs are created on the heap by
// their poster and belong to the worker once posted; the worker destroys
// each one right after running it.
#include <type_traits>
#include <utility>

class Job {
public:
    virtual ~Job() {}
    virtual void run() = 0;
};

// A job that keeps a callable by value and calls it in run.
template <class F>
class FunctionJob : public Job {
public:
    explicit FunctionJob(F f) : fn(std::move(f)) {}
    void run() override { fn(); }

private:
    F fn;
};

// A new job calling the given callable (a closure over the owner's state).
template <class F>
Job* mkJob(F&& f) {
    return new FunctionJob<typename std::decay<F>::type>(std::forward<F>(f));
}
