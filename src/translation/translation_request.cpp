#include "translation/translation_request.h"

#include "service/https_session.h"

namespace pilo {

void TranslationRequest::cancel() {
    std::shared_ptr<HttpsTask> task;
    {
        std::lock_guard guard(lock_);
        cancelled_ = true;
        task = std::move(task_);
    }
    // Outside the lock: stopping a transfer must not wait on the request.
    if (task) task->cancel();
}

bool TranslationRequest::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

bool TranslationRequest::attach(std::shared_ptr<HttpsTask> task) {
    std::lock_guard guard(lock_);
    if (cancelled_) {
        task->cancel();
        return false;
    }
    task_ = std::move(task);
    return true;
}

}  // namespace pilo
