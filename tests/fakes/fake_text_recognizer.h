#pragma once

#include "platform/gateway_error.h"
#include "platform/text_recognizer.h"

#include <QImage>

#include <optional>
#include <vector>

namespace pilo::test {

// An engine whose findings, or failure, the test decides; it records the images it was given.
class FakeTextRecognizer final : public TextRecognizer {
  public:
    std::vector<RecognizedText> lines;
    std::optional<QString> failure;
    std::vector<QImage> images;

    std::vector<RecognizedText> recognize(const QImage& image) override {
        images.push_back(image);
        if (failure) throw GatewayError(*failure);
        return lines;
    }
};

}  // namespace pilo::test
