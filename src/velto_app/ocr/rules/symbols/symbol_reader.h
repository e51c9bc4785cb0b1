#pragma once
// The second recogniser of the symbol check: a recognition model whose character list holds
// the symbols the Japanese one lacks, loaded the first time a cell is read (a session costs
// tens of megabytes, and most captures never ask), and run on one thread per call.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "velto_app/ocr/rules/symbols/symbol_check.h"

namespace Ort {
struct Env;
}

namespace Velto::OCR {

class SymbolReader : public SymbolCheck::CellReader {
public:
    // `known`: the first recogniser's list, whose characters are never taken from this one.
    SymbolReader(Ort::Env& env, std::string modelPath, std::string listPath, std::vector<std::string> known,
                 int recHeight);
    ~SymbolReader() override;
    SymbolReader(const SymbolReader&) = delete;
    SymbolReader& operator=(const SymbolReader&) = delete;

    std::string symbolIn(const cv::Mat& window, int begin, int end) const override;
    std::vector<SymbolCheck::WindowChar> charactersIn(const cv::Mat& window) const override;

    // Whether the model has been loaded (by a cell read so far).
    bool loaded() const;

private:
    struct Model;
    bool load() const;
    // What the model reads in the window, character by character.
    std::vector<SymbolCheck::WindowChar> readWindow(const cv::Mat& window) const;
    // What the model reads in columns [begin, end) of the window; `found` when it reads one character there.
    std::string readAt(const cv::Mat& window, int begin, int end, bool& found) const;

    Ort::Env& m_env;
    std::string m_modelPath;
    std::string m_listPath;
    std::vector<std::string> m_known;
    int m_recHeight;
    mutable std::once_flag m_once;
    mutable std::unique_ptr<Model> m_model; // set once under m_once; null when loading failed
    mutable std::atomic<bool> m_loaded{false};
};

} // namespace Velto::OCR
