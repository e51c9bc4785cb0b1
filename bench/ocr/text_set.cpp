#include "text_set.h"

#include <filesystem>

#include "text_renderer.h"

namespace BenchOcr {

namespace {

// Everyday sentences holding the look-alikes that trouble recognisers: り/リ, べ/ベ, ん/し,
// カ/力, ー/一, ニ/こ, 間/問, い/し, か/カ, ど/ビ, and the small punctuation.
const char* const kSentences[] = {
    "日本語の文章を読みます。",
    "コンピューターとテレビを買いました",
    "りんごとリンゴは同じ果物です。",
    "時間がないので、問題を後で解きます。",
    "カレーを食べたら力が出てきた。",
    "ニュースによると、ここは安全です。",
    "一日中ずっとゲームをしていました。",
    "どこへ行ってもビルばかりだね。",
    "明日は雨が降るかもしれません。",
    "新しいスマートフォンは便利です！",
    "東京駅から電車に乗って、新宿へ行く。",
    "「おはよう」と先生に言いました。",
};
// Lines with the signs of Japanese pages, most of them outside the recogniser's own list.
const char* const kSymbolSentences[] = {
    "【重要】明日は休みです。",
    "※詳しくは下記をご覧ください。",
    "★今日のおすすめ料理★",
    "トップ＞ニュース＞天気",
    "●出席　○欠席　◆未定",
    "〒１００ー０００１東京都千代田区",
    "＜お知らせ＞会議は三時からです。",
    "■注意■火の元を確認しましょう。",
    "◎とてもよい　△ふつう　×だめ",
    "矢印↑を押すと上に動きます。",
    "◇受付は十時から※予約制",
    "設定＞表示＞文字の大きさ",
};
constexpr int kLinesPerCapture = 6;

} // namespace

const std::vector<Font>& fonts() {
    static const std::vector<Font> list{
        {"Noto Sans CJK", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0},
        {"Noto Serif CJK", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 0},
        {"Takao Gothic", "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf", 0},
        {"Takao Mincho", "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf", 0},
        {"VL Gothic", "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf", 0},
    };
    return list;
}

std::string Group::label() const {
    return std::string(font->name) + " " + std::to_string(pixelSize) + "px " + (dark ? "dark" : "light") + " " +
           (vertical ? "vertical" : "horizontal");
}

std::vector<Group> groups() {
    std::vector<Group> out;
    for (const Font& font : fonts()) {
        std::error_code ec;
        if (!std::filesystem::exists(font.path, ec)) continue;
        for (bool vertical : {false, true}) {
            for (int size : {14, 16, 22, 32}) {
                for (bool dark : {false, true}) out.push_back({&font, size, dark, vertical});
            }
        }
    }
    return out;
}

std::vector<Capture> render(const Group& group, bool symbols) {
    TextRenderer renderer(group.font->path, group.font->faceIndex);
    if (!renderer.ok()) return {};
    Colours colours;
    if (group.dark) colours = {{225, 225, 225}, {30, 30, 30}};
    const char* const* sentences = symbols ? kSymbolSentences : kSentences;
    const int total = static_cast<int>(symbols ? std::size(kSymbolSentences) : std::size(kSentences));
    std::vector<Capture> out;
    for (int first = 0; first < total; first += kLinesPerCapture) {
        Capture capture;
        const int width = group.vertical ? 540 : 960, height = group.vertical ? 960 : 540;
        capture.image = cv::Mat(height, width, CV_8UC3, cv::Scalar(colours.paper[0], colours.paper[1], colours.paper[2]));
        const int pitch = group.pixelSize * 2; // line spacing of 2 em
        for (int k = 0; k < kLinesPerCapture && first + k < total; ++k) {
            const char* text = sentences[first + k];
            if (group.vertical) {
                renderer.drawColumn(capture.image, text, width - 60 - (k + 1) * pitch, 40, group.pixelSize, colours);
            } else {
                renderer.drawLine(capture.image, text, 40, 30 + k * pitch, group.pixelSize, colours);
            }
            capture.lines.emplace_back(text);
        }
        out.push_back(std::move(capture));
    }
    return out;
}

} // namespace BenchOcr
