/*
 * Builds the benchmark's test matrix and draws it. The font table is filtered by part and by which
 * files exist, then crossed with direction, size and theme into groups; the specialised group
 * lists mostly copy those groups and set a flag on each copy. Rendering reads the flags back
 * twice, once to choose the sentences and once to choose the drawing call, so a new flag has to be
 * handled in both places and in the label. Each capture keeps its image together with the strings
 * drawn on it. The font table and the Tatoeba list are function-local statics, built on first use
 * and kept, and groups point into the font table.
 */
#include "text_set.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>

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
// The held-out part's own sentences, written for this set: the look-alikes again (一覧, 力, 用, 口,
// 二, タ, a word starting with a vowel in katakana, voicing marks) in other words.
const char* const kHeldOutSentences[] = {
    "設定の一覧から表示する項目を選んでください。",
    "つまり、この方法では速さが足りないのです。",
    "協力してくれた人たちに手紙を書きました。",
    "アルファベットの大文字と小文字を区別する。",
    "費用は来月の口座から引き落とされます。",
    "ジャズを聴きながら、ゆっくり夕飯を作った。",
    "駅前のパン屋は朝七時に開店するそうだ。",
    "ファイルを保存する前に、名前を確かめよう。",
    "彼女はピアノを弾くのがとても上手です。",
    "二人でタクシーに乗って、ホテルへ戻った。",
    "古いノートパソコンでも動作は軽やかです。",
    "昨夜から続いた雪で、道がすっかり白くなった。",
};
// Six lines still fit at the largest group size: at 32 px the pitch is 64, so the sixth column is
// drawn at x = 540 - 60 - 6 * 64 = 96 and the sixth line at y = 30 + 5 * 64 = 350.
constexpr int kLinesPerCapture = 6;
// The tuning part starts at index 0 and the held-out part at half a stride, 200, so their picks
// (0, 400, 800... and 200, 600, 1000...) never land on the same index. Changing the stride changes
// both samples.
constexpr std::size_t kTatoebaStride = 400;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is one per character in
// well-formed text: 日本 is six bytes and gives 2.
std::size_t codePoints(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Every character at U+3000 or above: three- and four-byte UTF-8 only.
bool allWide(const std::string& text) {
    // Only lead bytes are looked at. An empty string passes, so the caller's length test has to
    // rule it out.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // U+3000 is encoded E3 80 80, so a smaller lead byte means a lower code point. This turns
        // away ASCII, and also marks such as … (U+2026, lead byte E2).
        if (lead < 0xE3) return false;
        i += lead < 0xF0 ? 3 : 4;
    }
    return true;
}

// The eligible Japanese sentences of the Tatoeba pairs, in the file's order.
const std::vector<std::string>& tatoeba() {
    // The file is read once, on the first call. If it can't be opened, the first getline fails and
    // the list stays empty, so the parts fall back to the sentences written in this file.
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        std::ifstream file(std::string(VELTO_SHARED_DATA_DIR) + "/tatoeba/eng-jpn.tsv");
        std::string row;
        while (std::getline(file, row)) {
            // The Japanese is whatever follows the last tab, so columns before it don't matter; a
            // row with no tab is skipped.
            const std::size_t tab = row.rfind('\t');
            if (tab == std::string::npos) continue;
            std::string japanese = row.substr(tab + 1);
            // A carriage return left by CRLF line ends would count as a character and, being below
            // 0xE3, make allWide reject the sentence.
            if (!japanese.empty() && japanese.back() == '\r') japanese.pop_back();
            const std::size_t n = codePoints(japanese);
            // The limits are in characters, not bytes, and both ends are included.
            if (n >= 10 && n <= 24 && allWide(japanese)) out.push_back(std::move(japanese));
        }
        return out;
    }();
    return list;
}

// Stops at whichever comes first, `count` sentences or the end of the list, so a short list gives
// fewer. With first = 200 and count = 12 it takes indices 200, 600, up to 4600.
void addTatoeba(std::vector<std::string>& out, std::size_t first, std::size_t count) {
    const std::vector<std::string>& all = tatoeba();
    for (std::size_t i = first; i < all.size() && count > 0; i += kTatoebaStride, --count) out.push_back(all[i]);
}

} // namespace

// The list must stay static and unchanged: each Group holds a pointer to one of its entries, and
// those pointers outlive the calls that made them.
const std::vector<Font>& fonts() {
    static const std::vector<Font> list{
        {"Noto Sans CJK", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, Part::Tuning},
        {"Noto Sans CJK Bold", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 0, Part::Tuning},
        {"Noto Sans CJK Light", "/usr/share/fonts/opentype/noto/NotoSansCJK-Light.ttc", 0, Part::Tuning},
        {"Noto Serif CJK", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 0, Part::Tuning},
        {"Noto Serif CJK Bold", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 0, Part::Tuning},
        {"Takao Gothic", "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf", 0, Part::Tuning},
        {"Takao Mincho", "/usr/share/fonts/truetype/takao-mincho/TakaoMincho.ttf", 0, Part::Tuning},
        {"VL Gothic", "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf", 0, Part::Tuning},
        {"Sawarabi Gothic", "/usr/share/fonts/truetype/sawarabi-gothic/sawarabi-gothic-medium.ttf", 0, Part::Tuning},
        {"Hanazono Mincho", "/usr/share/fonts/truetype/hanazono/HanaMinA.ttf", 0, Part::Tuning},
        {"MigMix 1P", "/usr/share/fonts/truetype/migmix/migmix-1p-regular.ttf", 0, Part::Tuning},
        {"Kiloji", "/usr/share/fonts/truetype/kiloji/kiloji.ttf", 0, Part::Tuning},
        {"Sawarabi Mincho", "/usr/share/fonts/truetype/sawarabi-mincho/sawarabi-mincho-medium.ttf", 0, Part::HeldOut},
        {"Motoya L Maruberi", "/usr/share/fonts/truetype/motoya-l-maruberi/MTLmr3m.ttf", 0, Part::HeldOut},
        {"Dejima Mincho", "/usr/share/fonts/truetype/dejima-mincho/dejima-mincho-r227.ttf", 0, Part::HeldOut},
        {"Migu 1C", "/usr/share/fonts/truetype/migmix/migu-1c-regular.ttf", 0, Part::HeldOut},
        {"Monapo", "/usr/share/fonts/truetype/monapo/monapo.ttf", 0, Part::HeldOut},
        {"Noto Serif CJK Light", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Light.ttc", 0, Part::HeldOut},
        {"Noto Sans CJK Medium", "/usr/share/fonts/opentype/noto/NotoSansCJK-Medium.ttc", 0, Part::HeldOut},
    };
    return list;
}

std::string Group::label() const {
    // The order of the tests matters, because a narrower kind also carries the flags of the wider
    // ones. An upright-digits group has uprightDigits, sidewaysLatin, verticalForms and vertical
    // all set, so the narrowest is tested first; lineMarks and longMarks likewise come before
    // plain vertical.
    return std::string(font->name) + " " + std::to_string(pixelSize) + "px " + (dark ? "dark" : "light") + " " +
           (smallKana ? "small kana" : kanjiTwins ? "kanji twins" : lineMarks ? "line marks" : longMarks ? "long marks" : proportional ? "proportional" : latinLines ? "Latin lines" : uprightDigits ? "upright digits" : sidewaysLatin ? "sideways Latin" : verticalForms ? "vertical forms" : vertical ? "vertical" : "horizontal");
}

std::vector<std::string> sentences(Part part) {
    std::vector<std::string> out;
    if (part == Part::Tuning) {
        out.assign(std::begin(kSentences), std::end(kSentences));
        // With the twelve everyday sentences this makes 36, or six full captures; without the
        // Tatoeba file it is 12, or two.
        addTatoeba(out, 0, 24);
    } else {
        // Alternated, so that every capture holds both sources.
        std::vector<std::string> tatoebaPart;
        // Starting half a stride in keeps these picks apart from the tuning part's.
        addTatoeba(tatoebaPart, kTatoebaStride / 2, 12);
        for (std::size_t i = 0; i < std::size(kHeldOutSentences); ++i) {
            // The loop runs over the written sentences, so all twelve are kept even when there are
            // fewer Tatoeba ones to pair them with. With both complete, a capture of six lines
            // holds three of each.
            if (i < tatoebaPart.size()) out.push_back(tatoebaPart[i]);
            out.emplace_back(kHeldOutSentences[i]);
        }
    }
    return out;
}

std::vector<Group> groups(Part part) {
    std::vector<Group> out;
    // Taken by reference on purpose: &font below must be the address of the static entry, not of a
    // loop copy that would be gone after the iteration.
    for (const Font& font : fonts()) {
        if (font.part != part) continue;
        // The error_code overload reports a failed lookup as false instead of throwing, so a path
        // that can't be checked is skipped like a font that isn't installed.
        std::error_code ec;
        if (!std::filesystem::exists(font.path, ec)) continue;
        // Sixteen groups per font: two directions, four sizes, two themes, with the lines before
        // the columns. The functions below select from these by direction and size, so changing
        // the sizes here changes their output too.
        for (bool vertical : {false, true}) {
            for (int size : {14, 16, 22, 32}) {
                for (bool dark : {false, true}) out.push_back({&font, size, dark, vertical});
            }
        }
    }
    return out;
}

std::vector<Group> verticalFormGroups() {
    std::vector<Group> out;
    for (const Group& group : groups(Part::Tuning)) {
        if (!group.vertical) continue;
        // The flag is set on the copy just appended, as `group` is const. `vertical` stays true,
        // which render needs for the upright canvas.
        out.push_back(group);
        out.back().verticalForms = true;
    }
    return out;
}

std::vector<Group> proportionalGroups() {
    std::vector<Group> out;
    for (const Group& group : groups(Part::Tuning)) {
        if (group.vertical) continue;
        out.push_back(group);
        out.back().proportional = true;
    }
    return out;
}

std::vector<Group> sidewaysLatinGroups() {
    std::vector<Group> out = verticalFormGroups();
    for (Group& group : out) group.sidewaysLatin = true;
    // The size is taken before the second loop appends to the same vector; testing against
    // out.size() would chase a growing end and never stop. The result is every sideways group
    // first, then a twin of each with uprightDigits added.
    const std::size_t sideways = out.size();
    for (std::size_t i = 0; i < sideways; ++i) {
        out.push_back(out[i]);
        out.back().uprightDigits = true;
    }
    return out;
}

std::vector<std::string> uprightDigitSentences() {
    // Dates, times, ages and counts as vertical pages set them: one or two digits upright in one
    // em, a year of four sideways.
    return {"会議は12月25日に開かれる。", "電車は7時15分に出ます。",   "父は65歳になりました。",
            "第3章の12ページを読む。",    "試合は2対1で勝った。",     "2024年4月1日から始まる。"};
}

std::vector<std::string> sidewaysLatinSentences() {
    // Words in Latin letters, numbers of one to four digits, capitals, a hyphen and letters
    // that reach below the line, each set sideways in a column of Japanese.
    return {"新しいiPhoneを買いました。",  "2024年に東京へ引っ越した。",   "このPCはメモリが16GBです。",
            "毎朝Googleで天気を調べる。",  "値段は1500円でした。",         "彼はNHKのアナウンサーです。",
            "電車は7時15分に出ます。",     "Wi-Fiのパスワードを教えて。", "人口は約3800万人です。",
            "明日Amazonで本を注文する。", "部屋の番号は302です。",        "Pythonで簡単なプログラムを書く。"};
}

// Two sets in one list: the tuning columns marked lineMarks, which keep the part's own sentences,
// then a few faces marked longMarks, for which render switches to longMarkSentences.
std::vector<Group> columnMarkGroups() {
    std::vector<Group> out;
    for (const Group& group : groups(Part::Tuning)) {
        if (!group.vertical) continue;
        out.push_back(group);
        out.back().lineMarks = true;
    }
    // The faces whose ー is a hairline at small sizes.
    const char* const thin[] = {"Noto Sans CJK Light", "Noto Serif CJK", "Takao Mincho", "Hanazono Mincho"};
    // Faces are matched by their exact name in fonts(), so renaming an entry there without
    // changing it here would drop its groups without any error.
    for (const char* name : thin) {
        for (const Font& font : fonts()) {
            std::error_code ec;
            if (font.part != Part::Tuning || std::string(font.name) != name || !std::filesystem::exists(font.path, ec)) continue;
            // Built directly rather than filtered from groups(), which has no 18 px size. Each
            // installed face gives six groups.
            for (int size : {14, 16, 18}) {
                for (bool dark : {false, true}) {
                    out.push_back({&font, size, dark, true});
                    out.back().longMarks = true;
                }
            }
        }
    }
    return out;
}

std::vector<std::string> longMarkSentences() {
    // The mark after katakana of every row, before kana, kanji, a mark and at a column's end.
    return {"スーパーでセーターを買った。", "データをサーバーに送る。",     "ビールとジュースを注文した。",
            "キーボードのキーが取れた。",   "サッカーのチームに入る。",     "ホームページを更新しました",
            "エレベーターで十階へ上がる。", "パーティーのメニュー",         "ルールを守ってプレーする。",
            "ソースとマヨネーズをかける。", "カーテンの色はグレーです。",   "ボーナスでモニターを買う。"};
}

namespace {

// Lines of each tuning face and theme at each of `sizes`, the groups marked by `mark`.
std::vector<Group> tuningLinesAt(std::initializer_list<int> sizes, bool Group::*mark) {
    // `mark` is a pointer to a Group member, so one function can set whichever flag the caller
    // names.
    std::vector<Group> out;
    for (const Group& group : groups(Part::Tuning)) {
        // The 14 px groups serve as templates, one per font and theme, whose size is then
        // overwritten. Without the size test each result would come out four times; if groups()
        // stopped offering 14, this would return nothing.
        if (group.vertical || group.pixelSize != 14) continue;
        for (const int size : sizes) {
            out.push_back(group);
            out.back().pixelSize = size;
            out.back().*mark = true;
        }
    }
    return out;
}

} // namespace

// Five sizes in two themes give ten groups per installed font.
std::vector<Group> kanjiTwinGroups() { return tuningLinesAt({14, 15, 16, 17, 18}, &Group::kanjiTwins); }

std::vector<std::string> kanjiTwinSentences() {
    // The kanji at a line's start, after hiragana and before it, and katakana that stay beside
    // kanji (words, the counter after a numeral, a note's and a kana row's names), mixed.
    return {"二月の朝はまだ寒い。",         "窓からきれいな夕日が見えた。", "この町の人口は増えている。",
            "ロシア語の授業は月曜日です。", "夕方になると風が冷たくなる。", "この本はもう二回読みました。",
            "皆の協力がなければ無理だ。",   "三カ月ぶりに実家へ帰った。",   "口調がいつもより優しかった。",
            "それは彼の口癖です。",         "受付の窓口で聞いてください。", "夜のニュース番組を毎日見る。",
            "力士が土俵に上がった。",       "とても力強い演奏だった。",     "トマト缶でスープを作る。",
            "二十歳の誕生日を祝った。",     "もう二十年も前の話だ。",       "駅前のタイ料理の店に行った。",
            "夕刊を読みながら待った。",     "ゆっくり夕食をとった。",       "ト音記号を五線に書く。",
            "たった二日で終わった。",       "カ行の音を練習する。",         "カメラ売り場は二階です。"};
}

std::vector<Group> smallKanaGroups() { return tuningLinesAt({14, 18, 22, 32}, &Group::smallKana); }

std::vector<std::string> smallKanaSentences() {
    // Small kana after a kana of the i row and before a kanji or a consonant, where their
    // full-size twins could stand too, beside full-size ones in the same places that stay
    // (しよう, ひやす, 待つ時, 二つ目, いつも, ずつ), mixed.
    return {"友達といっしょに駅まで歩いた。", "一緒に勉強しようと言われた。",   "そんな話は大っ嫌いだ。",
            "家に戻ったら雨が降ってきた。",   "いつも同じ席に座っている。",     "りんごを一つずつ配った。",
            "ちょっと待ってください。",       "冷蔵庫でお茶をひやしておく。",   "待つ時間がとても長かった。",
            "二つ目の角を右に曲がる。",       "ニュースを見てびっくりした。",   "りょこうの計画を立てよう。",
            "ゆっくり休んでから出かける。",   "ツアーの申し込みは明日まで。",   "キャンプ場でカレーを作った。",
            "みゆきさんに手紙を書いた。",     "やっぱり家がいちばんだ。",       "ホテルのよやくを取りました。",
            "シャツを洗ってから干した。",     "つよい風が一日中吹いていた。",   "しゅくだいを家に忘れた。",
            "チョコを五つも食べてしまった。", "しょうがないから先に行こう。",   "きゅうに空が暗くなった。"};
}

std::vector<Group> latinLineGroups(Part part) {
    std::vector<Group> out;
    for (const Group& group : groups(part)) {
        // Leaves 16 and 22 px, to which the second loop adds 18.
        if (group.vertical || group.pixelSize == 14 || group.pixelSize == 32) continue;
        out.push_back(group);
        out.back().latinLines = true;
    }
    // 18 px as well: the size browsers set body text at, between the two.
    for (const Group& group : std::vector<Group>(out)) {
        if (group.pixelSize != 16) continue;
        out.push_back(group);
        out.back().pixelSize = 18;
    }
    return out;
}

// The only special sentence list that depends on the part: twelve lines for each, none shared, so
// the held-out score is not taken on lines used for tuning.
std::vector<std::string> latinLineSentences(Part part) {
    if (part == Part::Tuning) {
        return {"問い合わせ先：https://support.example.com/faq",
                "詳しくはhttps://www.example.org/news/2024を見てください。",
                "連絡先：info@shop.example.co.jp",
                "設定ファイルは/etc/app/config.iniにあります。",
                "バージョン3.14.2をインストールしました。",
                "受付時間は9:30から18:00までです。",
                "申し込み：http://learn.example.net/entry",
                "質問はmail@example.jpまでお送りください。",
                "公式サイト：https://lab.example.jp/ja/",
                "ログは/var/log/app.logに残ります。",
                "最新版v2.0.1は12月に出ます。",
                "会議は14:00から、資料はdocs.example.com/planで。"};
    }
    return {"お知らせ：https://city.example.jp/kurashi/",
            "ご意見はfeedback@example.orgへどうぞ。",
            "写真は/home/user/photos/に保存します。",
            "アプリを5.2.7に更新してください。",
            "開店は10:00、閉店は21:30です。",
            "リンク：http://news.example.com/today",
            "申込書：https://form.example.net/apply?id=7",
            "担当：tanaka@example.co.jp",
            "手順はwiki.example.org/setupにあります。",
            "ダウンロードはftp://files.example.jp/pub/から",
            "Python 3.11.4で動作を確かめました。",
            "締め切りは8:45です。"};
}

std::vector<Capture> render(const Group& group, Part part, bool symbols) {
    TextRenderer renderer(group.font->path, group.font->faceIndex);
    // A face that didn't load gives an empty vector, not blank captures.
    if (!renderer.ok()) return {};
    Colours colours;
    if (group.dark) colours = {{225, 225, 225}, {30, 30, 30}};
    // `symbols` overrides every flag. After that, uprightDigits must be tested before
    // sidewaysLatin, since those groups carry both. Groups marked verticalForms, lineMarks or
    // proportional have no list of their own and fall through to the part's sentences, so they
    // differ from the plain groups only in how the text is drawn.
    const std::vector<std::string> lines =
        symbols ? std::vector<std::string>(std::begin(kSymbolSentences), std::end(kSymbolSentences))
        : group.longMarks     ? longMarkSentences()
        : group.kanjiTwins    ? kanjiTwinSentences()
        : group.smallKana     ? smallKanaSentences()
        : group.latinLines    ? latinLineSentences(part)
        : group.uprightDigits ? uprightDigitSentences()
        : group.sidewaysLatin ? sidewaysLatinSentences()
                              : sentences(part);
    const int total = static_cast<int>(lines.size());
    std::vector<Capture> out;
    // The last capture may hold fewer than six lines; the inner loop's second condition stops it
    // at the end of the list.
    for (int first = 0; first < total; first += kLinesPerCapture) {
        Capture capture;
        // Columns get the same canvas turned on its side.
        const int width = group.vertical ? 540 : 960, height = group.vertical ? 960 : 540;
        // A new matrix for each capture: copies of a cv::Mat share their pixels, so drawing on a
        // reused one would also alter captures already stored.
        capture.image = cv::Mat(height, width, CV_8UC3, cv::Scalar(colours.paper[0], colours.paper[1], colours.paper[2]));
        const int pitch = group.pixelSize * 2; // line spacing of 2 em
        for (int k = 0; k < kLinesPerCapture && first + k < total; ++k) {
            const std::string& text = lines[first + k];
            // Narrowest first again: a sideways-Latin group also has verticalForms and vertical
            // set, and would take the wrong branch if either were tested earlier.
            if (group.sidewaysLatin) {
                // Columns run from right to left, so k = 0 is the rightmost (x = 416 at 32 px) and
                // capture.lines stays in reading order. The limit of 2 lets 12 and 25 stand
                // upright while 2024 goes sideways; 0 turns every number.
                renderer.drawSidewaysLatinColumn(capture.image, text, width - 60 - (k + 1) * pitch, 40, group.pixelSize,
                                                 colours, group.uprightDigits ? 2 : 0);
            } else if (group.verticalForms) {
                renderer.drawShapedColumn(capture.image, text, width - 60 - (k + 1) * pitch, 40, group.pixelSize, colours);
            } else if (group.vertical) {
                renderer.drawColumn(capture.image, text, width - 60 - (k + 1) * pitch, 40, group.pixelSize, colours,
                                    group.lineMarks);
            } else if (group.proportional) {
                renderer.drawProportionalLine(capture.image, text, 40, 30 + k * pitch, group.pixelSize, colours);
            } else {
                renderer.drawLine(capture.image, text, 40, 30 + k * pitch, group.pixelSize, colours);
            }
            // The whole sentence is recorded as the expected text, so sentences and sizes have to
            // be chosen to fit the canvas. At one em each, 24 characters of 32 px starting at 40
            // end at 808 of the 960 px.
            capture.lines.push_back(text);
        }
        out.push_back(std::move(capture));
    }
    return out;
}

Capture renderPage(const Font& font, int lines, int pixelSize, bool dark) {
    TextRenderer renderer(font.path, font.faceIndex);
    Capture page;
    // Any of these returns a page with an empty image and no lines. The size test also has to come
    // before the division by pixelSize below.
    if (!renderer.ok() || lines <= 0 || pixelSize <= 0) return page;
    Colours colours;
    if (dark) colours = {{225, 225, 225}, {30, 30, 30}};
    constexpr int kWidth = 960, kMargin = 40;
    // Multiplied before dividing, since 8 / 5 alone would be 1 in integers. The result rounds
    // down: 16 px gives 128 / 5 = 25.
    const int pitch = pixelSize * 8 / 5; // line spacing of 1.6 em, as body text is set
    // Grows with the text but not below 540: at 16 px, 10 lines need 330 and get 540, while 40
    // lines get 1080.
    const int height = std::max(540, 2 * kMargin + lines * pitch);
    page.image = cv::Mat(height, kWidth, CV_8UC3, cv::Scalar(colours.paper[0], colours.paper[1], colours.paper[2]));
    // The sentences as one running text, cut into lines of as many full-width characters as fit.
    std::string text;
    for (const std::string& sentence : sentences(Part::Tuning)) text += sentence;
    // Whole characters in the 880 px between the margins: 55 at 16 px, 40 at 22 px.
    const std::size_t perLine = static_cast<std::size_t>((kWidth - 2 * kMargin) / pixelSize);
    std::size_t at = 0;
    for (int k = 0; k < lines && !text.empty(); ++k) {
        std::string line;
        for (std::size_t n = 0; n < perLine; ++n) {
            // The text starts over when it runs out, in the middle of a line if need be, so a page
            // can have any number of lines and each is filled to perLine characters.
            if (at >= text.size()) at = 0;
            const auto lead = static_cast<unsigned char>(text[at]);
            // The lead byte gives the character's length in UTF-8. `at` moves by whole characters,
            // so a line is never cut inside one and the next read is again a lead byte.
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            line += text.substr(at, length);
            at += length;
        }
        // Drawn before the line is moved into the page, as its contents can't be relied on after
        // the move.
        renderer.drawLine(page.image, line, kMargin, kMargin + k * pitch, pixelSize, colours);
        page.lines.push_back(std::move(line));
    }
    return page;
}

} // namespace BenchOcr
