/*
 * Runs a configuration builder on a pthread with an 8 MiB stack and joins it, passing the result
 * back through a Job on the caller's stack. The thread body catches every exception and saves its
 * text, so a failure ends in a fatal exit on the calling thread.
 */
#include "main/config_thread.hpp"

#include <pthread.h>

#include <optional>

#include "main/fatal.hpp"

namespace tarnwell::app {

namespace {

struct Job {
  // A reference is enough: the caller waits in pthread_join, so the function outlives the thread.
  const std::function<shell::AppConfig()>& build;
  std::optional<shell::AppConfig> config;
  std::string error;
};

void* run(void* data) {
  auto* job = static_cast<Job*>(data);
  try {
    job->config = job->build();
  } catch (const std::exception& error) {
    job->error = error.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

}  // namespace

shell::AppConfig build_config_on_large_stack(const std::function<shell::AppConfig()>& build) {
  Job job{build, std::nullopt, {}};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) fatal("unable to create thread with 8MiB stack");
  pthread_t thread;
  const bool created = pthread_attr_setstacksize(&attributes, kConfigThreadStack) == 0 &&
                       pthread_create(&thread, &attributes, &run, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  // An empty config means the builder threw; run saved its message.
  if (!job.config) fatal("failed to create the generated configuration: " + job.error);
  return std::move(*job.config);
}

}  // namespace tarnwell::app
