#include "platform/linux/ocr/tesseract_recognizer.h"

#include "platform/gateway_error.h"
#include "platform/linux/ocr/ocr_messages.h"
#include "platform/linux/ocr/ocr_text.h"

#include <QImage>
#include <QPainter>

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>

namespace pilo {

namespace {

// Screens are near 96 pixels per inch; telling Tesseract so spares it a guess from the text.
constexpr int kScreenResolution = 96;
// Lines whose boxes are lower than this (text of 14 pixels and less) are read at twice the size:
// the model misses strokes of small Chinese characters at their own size. Larger text gains
// nothing from it and takes half as long again (recognition_bench).
constexpr int kSmallLineHeight = 16;

// Tesseract asks OpenMP for teams of up to four threads, which on two shared cores makes a
// recognition several times slower than one thread. OMP_THREAD_LIMIT cannot help once the runtime
// is loaded, and Qt loads it at start-up (through libb2), so no parallel region started from the
// calling thread may become active.
void keepOpenMpOnThisThread() {
    omp_set_max_active_levels(0);
}

struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};
using TesseractText = std::unique_ptr<char, TextDeleter>;

QImage greyscale(const QImage& image) {
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_Grayscale8);
    // Transparent parts read as paper, not as black.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, image);
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

void setImage(tesseract::TessBaseAPI& api, const QImage& grey) {
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api.SetSourceResolution(kScreenResolution);
}

// The median height of the text lines the layout analysis finds; 0 when it finds none.
int medianLineHeight(tesseract::TessBaseAPI& api) {
    std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
    std::vector<int> heights;
    if (it) {
        do {
            int left, top, right, bottom;
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
                heights.push_back(bottom - top);
            }
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    if (heights.empty()) return 0;
    std::nth_element(heights.begin(), heights.begin() + qsizetype(heights.size() / 2),
                     heights.end());
    return heights[heights.size() / 2];
}

}  // namespace

TesseractRecognizer::TesseractRecognizer() : api_(std::make_unique<tesseract::TessBaseAPI>()) {
    // Tesseract prints its diagnostics; the app prints none.
    keepOpenMpOnThisThread();
    api_->SetVariable("debug_file", "/dev/null");
    if (api_->Init(nullptr, "chi_sim", tesseract::OEM_LSTM_ONLY) != 0) {
        throw GatewayError(ocrMessages::kEngineUnavailable);
    }
    api_->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
}

TesseractRecognizer::~TesseractRecognizer() {
    api_->End();
}

std::vector<RecognizedText> TesseractRecognizer::recognize(const QImage& image) {
    keepOpenMpOnThisThread();
    if (image.isNull()) throw GatewayError(ocrMessages::kRecognitionFailed);
    QImage grey = greyscale(image);
    if (grey.isNull()) throw GatewayError(ocrMessages::kRecognitionFailed);
    setImage(*api_, grey);
    const int lineHeight = medianLineHeight(*api_);
    if (lineHeight > 0 && lineHeight < kSmallLineHeight) {
        grey = grey.scaled(grey.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (grey.isNull()) throw GatewayError(ocrMessages::kRecognitionFailed);
        setImage(*api_, grey);
    }
    if (api_->Recognize(nullptr) != 0) {
        api_->Clear();
        throw GatewayError(ocrMessages::kRecognitionFailed);
    }

    std::vector<RecognizedText> lines;
    const double width = grey.width();
    const double height = grey.height();
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (it) {
        do {
            if (it->Empty(tesseract::RIL_TEXTLINE)) continue;
            const TesseractText utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            int left, top, right, bottom;
            if (!utf8 || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
                continue;
            }
            QString text = tidyRecognizedLine(QString::fromUtf8(utf8.get()));
            if (text.isEmpty()) continue;
            lines.push_back(
                {std::move(text), Rect(left / width, 1 - bottom / height, (right - left) / width,
                                       (bottom - top) / height)});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    // The image belongs to the caller; drop Tesseract's reference to its pixels.
    api_->Clear();
    return lines;
}

}  // namespace pilo
