/*
 * Turns whatever a step throws into a message and puts it to agree.
 */
#include "pipeline/run_context.h"

#include <exception>
#include <new>

namespace apriori::pipeline {

std::string RunContext::runAgreed(const std::function<void()>& step,
                                  const std::string& outOfMemory) {
  std::string error;
  try {
    step();
  } catch (const std::bad_alloc&) {
    error = outOfMemory;
  } catch (const std::exception& failure) {
    error = failure.what();
    // An empty string means success to agree, so a silent exception needs some text.
    if (error.empty()) error = "failed without a message";
  } catch (...) {
    error = "failed with an unknown exception";
  }
  return agree(error);
}

}  // namespace apriori::pipeline
