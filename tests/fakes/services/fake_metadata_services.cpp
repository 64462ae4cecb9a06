/*
 * Answers GET requests on a local port from a fixture file, logs each one, and can be told to
 * misbehave for chosen targets. The fixtures are loaded before the server starts and only read
 * afterwards; the log and the faults change while it runs and share one mutex. A request is
 * logged, matched to a fault, then answered from its fixture as altered by that fault.
 */
#include "fakes/services/fake_metadata_services.hpp"

#include <httplib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace dusklane::fakes {
namespace {

// Each key of the file is a full request target and its value the JSON to answer with.
std::map<std::string, std::string> load_fixtures(const std::string& name) {
  const std::string path = std::string(DUSKLANE_SERVICE_FIXTURES) + "/" + name + ".json";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("missing fixture file " + path);
  std::stringstream text;
  text << in.rdbuf();
  std::map<std::string, std::string> fixtures;
  const nlohmann::json document = nlohmann::json::parse(text.str());
  for (const auto& [target, body] : document.items()) fixtures[target] = body.dump();
  return fixtures;
}

}  // namespace

FakeService::FakeService(const std::string& fixture_name)
    : fixtures_(load_fixtures(fixture_name)), server_(std::make_unique<httplib::Server>()) {
  // Several workers let other requests proceed while one sleeps in a delayed fault.
  server_->new_task_queue = [] { return new httplib::ThreadPool(8); };
  server_->set_keep_alive_timeout(1);
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    std::optional<ServiceFault> fault;
    {
      // The lock ends with this block and the fault is copied out, so a delay below holds up
      // neither other requests nor the test's own calls.
      std::lock_guard lock(mutex_);
      requests_.push_back({request.target, request.get_header_value("User-Agent"), std::chrono::steady_clock::now()});
      std::size_t longest = 0;
      for (const auto& [prefix, candidate] : faults_) {
        // The longest matching prefix wins, so a fault for "/a/b" overrides one for "/a". An empty
        // prefix matches everything as the weakest choice.
        if (request.target.starts_with(prefix) && prefix.size() >= longest) {
          longest = prefix.size();
          fault = candidate;
        }
      }
    }
    // The match is exact and includes the query; anything else gets 404.
    const auto fixture = fixtures_.find(request.target);
    int status = fixture == fixtures_.end() ? 404 : 200;
    std::string body = fixture == fixtures_.end() ? R"({"error":"Not Found"})" : fixture->second;
    std::string type = "application/json";
    if (fault) {
      std::this_thread::sleep_for(fault->delay);
      // What the fault leaves unset stays: a status alone still sends the fixture's body.
      status = fault->status.value_or(status);
      if (fault->body) body = *fault->body;
      type = fault->content_type;
      for (const auto& [name, value] : fault->headers) response.set_header(name, value);
    }
    response.status = status;
    response.set_content(body, type);
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ < 0) throw std::runtime_error("a fake metadata service cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Waits up to 5 seconds (1000 times 5 ms) for the listening thread, so a first request normally
  // finds the server running.
  for (int i = 0; i < 1000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

FakeService::~FakeService() {
  // Stopping makes the listening call return so that the join can finish; both must happen before
  // the members the handler uses are destroyed.
  server_->stop();
  thread_.join();
}

std::string FakeService::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<ServiceRequest> FakeService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t FakeService::count(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const ServiceRequest& request : requests_) n += request.target.starts_with(prefix);
  return n;
}

// Replaces an earlier fault for the same prefix. Requests already past the lookup keep their copy.
void FakeService::set_fault(const std::string& prefix, ServiceFault fault) {
  std::lock_guard lock(mutex_);
  faults_[prefix] = std::move(fault);
}

void FakeService::clear_faults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

}  // namespace dusklane::fakes
