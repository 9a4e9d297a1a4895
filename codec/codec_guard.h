#pragma once

// Work run by RunGuarded; context is the caller's own record.
typedef void (*GuardedWork)(void* context);

// Runs work(context) so that anything raised inside it, a processor fault or C++ exception in a
// codec's code included, ends the work quietly instead of the process. True when the work
// returned normally, false when it was cut short.
//
// A cut-short work is left by a jump, not by unwinding: no object with a destructor may live in
// the work between the guard and the codec call, and clean-up belongs after RunGuarded returns.
bool RunGuarded(GuardedWork work, void* context);

// How many guarded works this thread has seen cut short; callers that must tell a quiet end
// from a normal one compare it before and after.
int GuardedFaultCount();

// The same for a callable taking no arguments, such as a lambda kept in the caller's frame.
template <class Work> bool RunGuarded(Work& work) {
    return RunGuarded([](void* context) { (*static_cast<Work*>(context))(); }, &work);
}
