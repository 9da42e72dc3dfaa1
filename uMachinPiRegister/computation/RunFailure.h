// What a user is told of a run that failed: German words for whatever ended it.
#pragma once

#include <exception>
#include <string>

namespace uMachinPiRegister {

// What failed: a run, whose decimals are then not shown, or the check of a
// result, which then stays unchecked.
enum class FailedWork { Run, Check };

// The German sentence (without its final full stop) for a run or a check
// that ended by `failure`: memory that ran out, decimals that could not be
// certified, threads the system refused, or an internal fault of the
// program; each says what became of the decimals.  The exception's own text
// is English or empty for all but the certification's, so only that one is
// passed on.
std::string RunFailureText(const std::exception_ptr& failure, FailedWork work = FailedWork::Run);

// The exception's own text, for a diagnostic beside the German sentence
// (the companion prints it on standard error); empty where the sentence
// says all: memory, certification, or no text.
std::string RunFailureDetail(const std::exception_ptr& failure);

}  // namespace uMachinPiRegister
