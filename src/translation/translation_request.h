#pragma once

#include <memory>
#include <mutex>

namespace pilo {

class HttpsTask;

// One in-flight translation. Once cancelled it never reports back, and its network transfer
// is stopped.
class TranslationRequest {
  public:
    void cancel();
    bool isCancelled() const;
    // Attaches the transfer unless the request is already cancelled (then the transfer is
    // cancelled instead of started); answers whether it may start.
    bool attach(std::shared_ptr<HttpsTask> task);

  private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
    std::shared_ptr<HttpsTask> task_;
};

}  // namespace pilo
