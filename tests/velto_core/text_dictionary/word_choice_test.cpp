#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/shared_build.h"
#include "velto_core/grammar/parts_of_speech.h"
#include "velto_core/grammar/word_analyzer.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/search/entry_search.h"
#include "velto_core/text/entry_kind.h"
#include "velto_core/text/headword.h"
#include "velto_core/text/morpheme_bounds.h"
#include "velto_core/text/segmenter.h"
#include "velto_core/text/sense_context.h"
#include "velto_core/text/word_index.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRealWords = "/usr/share/edict/edict.utf8";
constexpr const char* kJmdict2016 = "/jmdict-2016-common/jmdict_eng_common.json.tgz";

// A main database of one EDICT file, built once per source and suite run (the search only
// reads it).
class WordsDatabase {
public:
    // `jmdictJson` and `jlptFolder`, when given, are imported with the words as an install
    // imports them.
    WordsDatabase(const std::string& edict, const std::string& name, const std::string& jmdictJson = "",
                  const std::string& jlptFolder = "") {
        const std::string file = TestSupport::sharedBuild("word-choice-" + name, "corpus.db3", [&](const std::string& path) {
            SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            SQLite::Transaction tx(db);
            Search::Schema::ensureMeta(db);
            Import::importEdict(db, edict, jmdictJson);
            if (!jlptFolder.empty()) {
                std::vector<std::string> levels;
                for (int n = 1; n <= 5; ++n) levels.push_back(jlptFolder + "/n" + std::to_string(n) + ".csv");
                Import::importJlpt(db, levels);
            }
            tx.commit();
        });
        m_search = std::make_unique<Search::DictSearch>(file);
        m_path = file;
    }
    Search::DictSearch& search() { return *m_search; }
    const std::string& path() const { return m_path; }

private:
    std::unique_ptr<Search::DictSearch> m_search;
    std::string m_path;
};

WordsDatabase& realWords() {
    static WordsDatabase db(kRealWords, "real");
    return db;
}

// The same words with the JLPT lists, as every install imports them, and with the 2016 JMdict
// file beside them, as an install that has it imports them.
WordsDatabase& realWordsWithLevels() {
    static WordsDatabase db(kRealWords, "real-jlpt", "", std::string(VELTO_SHARED_DATA_DIR) + "/jlpt");
    return db;
}

WordsDatabase& realWordsWithJmdict() {
    static WordsDatabase db(kRealWords, "real-jmdict", std::string(VELTO_SHARED_DATA_DIR) + kJmdict2016,
                            std::string(VELTO_SHARED_DATA_DIR) + "/jlpt");
    return db;
}

WordsDatabase& homonyms() {
    static WordsDatabase db(std::string(VELTO_FIXTURES_DIR) + "/segmenter/edict_homonyms.utf8", "homonyms");
    return db;
}

struct Expected {
    const char* surface;
    const char* dictionaryForm;
    const char* reading;
    const char* kind;   // an EntryKind name the chosen entry has
};

struct Sentence {
    const char* text;
    std::vector<Expected> words;
};

bool hasKind(std::uint32_t kinds, const std::string& name) {
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1)
        if ((kinds & bit) && EntryKind::name(bit) == name) return true;
    return false;
}

std::string shown(const std::vector<Tokenizer::Token>& tokens) {
    std::string out;
    for (const auto& t : tokens) out += (out.empty() ? "" : " | ") + t.text + " " + t.dictionaryForm + " " + t.reading;
    return out;
}

// Each expected word is found in order among the sentence's words, with its dictionary form,
// reading and kind of entry.
void check(Search::DictSearch& search, const Sentence& s) {
    const auto tokens = Segmenter::words(s.text, search);
    const auto index = Segmenter::WordIndex::of(search);
    std::size_t from = 0;
    for (const Expected& e : s.words) {
        std::size_t at = from;
        while (at < tokens.size() && tokens[at].text != e.surface) ++at;
        if (at == tokens.size()) {
            ADD_FAILURE() << s.text << ": no word " << e.surface << " in " << shown(tokens);
            continue;
        }
        const Tokenizer::Token& t = tokens[at];
        from = at + 1;
        EXPECT_TRUE(t.known && t.hasId) << s.text << ": " << e.surface;
        EXPECT_EQ(t.dictionaryForm, e.dictionaryForm) << s.text << ": " << e.surface;
        EXPECT_EQ(t.reading, e.reading) << s.text << ": " << e.surface;
        const std::uint32_t kinds = index->marks(t.id).kinds;
        EXPECT_TRUE(hasKind(kinds, e.kind)) << s.text << ": " << e.surface << " is no " << e.kind << " (entry "
                                            << t.id << " is " << EntryKind::name(kinds) << ")";
    }
}

const std::vector<Sentence>& firstYearSentences() {
    static const std::vector<Sentence> kSentences = {
        {"私の猫は魚が好きです。",
         {{"私", "私", "わたし", "pronoun"}, {"の", "の", "の", "particle"}, {"猫", "猫", "ねこ", "noun"},
          {"は", "は", "は", "particle"}, {"魚", "魚", "さかな", "noun"}, {"が", "が", "が", "particle"},
          {"好き", "好き", "すき", "na-adjective"}, {"です", "です", "です", "auxiliary"}}},
        {"これは本です。", {{"これ", "これ", "これ", "pronoun"}, {"本", "本", "ほん", "noun"}}},
        {"それは何ですか。", {{"それ", "それ", "それ", "pronoun"}, {"何", "何", "なに", "pronoun"}, {"か", "か", "か", "particle"}}},
        {"あれは学校です。", {{"あれ", "あれ", "あれ", "pronoun"}, {"学校", "学校", "がっこう", "noun"}}},
        {"ここに来た。", {{"ここ", "ここ", "ここ", "pronoun"}, {"に", "に", "に", "particle"}, {"来た", "来る", "くる", "verb"}}},
        {"今日は暑いです。", {{"今日", "今日", "きょう", "noun"}, {"暑いです", "暑い", "あつい", "i-adjective"}}},
        {"明日学校へ行きます。", {{"明日", "明日", "あした", "noun"}, {"へ", "へ", "へ", "particle"}, {"行きます", "行く", "いく", "verb"}}},
        {"大阪へ行った。", {{"行った", "行く", "いく", "verb"}}},
        {"何もしない。", {{"も", "も", "も", "particle"}, {"しない", "する", "する", "verb"}}},
        {"雨になっている。", {{"雨", "雨", "あめ", "noun"}, {"に", "に", "に", "particle"}, {"なっている", "なる", "なる", "verb"}}},
        {"宿題をしなければならない。", {{"宿題", "宿題", "しゅくだい", "noun"}, {"しなければならない", "する", "する", "verb"}}},
        {"話すことができる。",
         {{"話す", "話す", "はなす", "verb"}, {"こと", "こと", "こと", "noun"}, {"が", "が", "が", "particle"},
          {"できる", "できる", "できる", "verb"}}},
        {"日本について話した。", {{"について", "について", "について", "expression"}, {"話した", "話す", "はなす", "verb"}}},
        {"友達として会った。", {{"友達", "友達", "ともだち", "noun"}, {"として", "として", "として", "expression"}, {"会った", "会う", "あう", "verb"}}},
        {"台風によって家が壊れた。", {{"台風", "台風", "たいふう", "noun"}, {"によって", "によって", "によって", "expression"}, {"家", "家", "いえ", "noun"}, {"壊れた", "壊れる", "こわれる", "verb"}}},
        {"その本はとても面白い。", {{"その", "その", "その", "prenominal"}, {"とても", "とても", "とても", "adverb"}, {"面白い", "面白い", "おもしろい", "i-adjective"}}},
        {"あの人は先生です。", {{"あの人", "あの人", "あのひと", "pronoun"}, {"先生", "先生", "せんせい", "noun"}}},
        {"あの店は安い。", {{"あの", "あの", "あの", "prenominal"}, {"店", "店", "みせ", "noun"}, {"安い", "安い", "やすい", "i-adjective"}}},
        {"駅から歩きました。", {{"駅", "駅", "えき", "noun"}, {"から", "から", "から", "particle"}, {"歩きました", "歩く", "あるく", "verb"}}},
        {"図書館で勉強します。", {{"図書館", "図書館", "としょかん", "noun"}, {"で", "で", "で", "particle"}}},
        {"しかし、雨が降った。", {{"しかし", "しかし", "しかし", "conjunction"}, {"降った", "降る", "ふる", "verb"}}},
        {"子供のとき、よく泳いだ。", {{"子供", "子供", "こども", "noun"}, {"とき", "とき", "とき", "noun"}, {"よく", "よく", "よく", "adverb"}, {"泳いだ", "泳ぐ", "およぐ", "verb"}}},
        {"猫がいます。", {{"います", "いる", "いる", "verb"}}},
        {"机の上に本がある。", {{"机", "机", "つくえ", "noun"}, {"上", "上", "うえ", "noun"}, {"ある", "ある", "ある", "verb"}}},
        {"毎朝コーヒーを飲みます。", {{"毎朝", "毎朝", "まいあさ", "noun"}, {"コーヒー", "コーヒー", "コーヒー", "noun"}, {"を", "を", "を", "particle"}, {"飲みます", "飲む", "のむ", "verb"}}},
        {"昨日映画を見ました。", {{"昨日", "昨日", "きのう", "noun"}, {"映画", "映画", "えいが", "noun"}, {"見ました", "見る", "みる", "verb"}}},
        {"母は料理が上手です。", {{"母", "母", "はは", "noun"}, {"料理", "料理", "りょうり", "noun"}, {"上手", "上手", "じょうず", "na-adjective"}}},
        {"父は新聞を読んでいる。", {{"父", "父", "ちち", "noun"}, {"新聞", "新聞", "しんぶん", "noun"}, {"読んでいる", "読む", "よむ", "verb"}}},
        {"水を飲みたい。", {{"水", "水", "みず", "noun"}, {"飲みたい", "飲む", "のむ", "verb"}}},
        {"この部屋は広くない。", {{"この", "この", "この", "prenominal"}, {"部屋", "部屋", "へや", "noun"}, {"広くない", "広い", "ひろい", "i-adjective"}}},
        {"昨日は寒かった。", {{"寒かった", "寒い", "さむい", "i-adjective"}}},
        {"田中さんは背が高い。", {{"さん", "さん", "さん", "suffix"}, {"背", "背", "せ", "noun"}, {"高い", "高い", "たかい", "i-adjective"}}},
        {"電車で会社に行く。", {{"電車", "電車", "でんしゃ", "noun"}, {"会社", "会社", "かいしゃ", "noun"}, {"行く", "行く", "いく", "verb"}}},
        {"本当にありがとう。", {{"ありがとう", "ありがとう", "ありがとう", "interjection"}}},
        {"すみません、駅はどこですか。", {{"駅", "駅", "えき", "noun"}, {"どこ", "どこ", "どこ", "pronoun"}}},
        {"私はコーヒーを飲みません。", {{"飲みません", "飲む", "のむ", "verb"}}},
        {"日曜日に友達と会います。", {{"日曜日", "日曜日", "にちようび", "noun"}, {"と", "と", "と", "particle"}, {"会います", "会う", "あう", "verb"}}},
        {"彼は学生ではありません。", {{"彼", "彼", "かれ", "pronoun"}, {"学生", "学生", "がくせい", "noun"}}},
        {"彼女は日本語が分かる。", {{"彼女", "彼女", "かのじょ", "pronoun"}, {"日本語", "日本語", "にほんご", "noun"}, {"分かる", "分かる", "わかる", "verb"}}},
        {"犬が走っている。", {{"犬", "犬", "いぬ", "noun"}, {"走っている", "走る", "はしる", "verb"}}},
        {"夏休みに海で泳ぎたい。", {{"夏休み", "夏休み", "なつやすみ", "noun"}, {"海", "海", "うみ", "noun"}, {"泳ぎたい", "泳ぐ", "およぐ", "verb"}}},
        {"今、雨が降っている。", {{"今", "今", "いま", "noun"}, {"降っている", "降る", "ふる", "verb"}}},
        {"私たちは学生です。", {{"私たち", "私たち", "わたしたち", "pronoun"}}},
        {"この花はきれいですね。", {{"花", "花", "はな", "noun"}, {"きれい", "きれい", "きれい", "na-adjective"}, {"ね", "ね", "ね", "particle"}}},
        {"兄は銀行で働いています。", {{"兄", "兄", "あに", "noun"}, {"銀行", "銀行", "ぎんこう", "noun"}, {"働いています", "働く", "はたらく", "verb"}}},
        {"彼は来なかった。", {{"来なかった", "来る", "くる", "verb"}}},
        {"ちょっと待って。", {{"ちょっと", "ちょっと", "ちょっと", "adverb"}, {"待って", "待つ", "まつ", "verb"}}},
        {"早く起きなさい。", {{"早く", "早い", "はやい", "i-adjective"}, {"起きなさい", "起きる", "おきる", "verb"}}},
        {"一人で住んでいます。", {{"住んでいます", "住む", "すむ", "verb"}}},
        {"週末は家でゆっくり休む。", {{"週末", "週末", "しゅうまつ", "noun"}, {"ゆっくり", "ゆっくり", "ゆっくり", "adverb"}, {"休む", "休む", "やすむ", "verb"}}},
        {"私の部屋は二階にあります。", {{"部屋", "部屋", "へや", "noun"}, {"あります", "ある", "ある", "verb"}}},
        {"先生に質問をしました。", {{"質問", "質問", "しつもん", "noun"}, {"しました", "する", "する", "verb"}}},
        {"少し疲れました。", {{"少し", "少し", "すこし", "adverb"}, {"疲れました", "疲れる", "つかれる", "verb"}}},
        {"服を買い過ぎた。", {{"服", "服", "ふく", "noun"}, {"買い過ぎた", "買う", "かう", "verb"}}},
        {"家に帰ろう。", {{"帰ろう", "帰る", "かえる", "verb"}}},
        {"今日はいい天気ですね。", {{"今日", "今日", "きょう", "noun"}, {"いい", "いい", "いい", "i-adjective"}, {"天気", "天気", "てんき", "noun"}}},
        {"大きな犬がいる。", {{"大きな", "大きな", "おおきな", "prenominal"}, {"いる", "いる", "いる", "verb"}}},
        {"誰が来ましたか。", {{"誰", "誰", "だれ", "pronoun"}, {"来ました", "来る", "くる", "verb"}}},
        {"東京はとても大きい町です。", {{"大きい", "大きい", "おおきい", "i-adjective"}, {"町", "町", "まち", "noun"}}},
        {"手紙を書いている。", {{"手紙", "手紙", "てがみ", "noun"}, {"書いている", "書く", "かく", "verb"}}},
        {"土曜日に買い物をした。", {{"買い物", "買い物", "かいもの", "noun"}, {"した", "する", "する", "verb"}}},
        {"赤い車が好きだ。", {{"赤い", "赤い", "あかい", "i-adjective"}, {"車", "車", "くるま", "noun"}, {"だ", "だ", "だ", "auxiliary"}}},
        {"そこに座ってください。", {{"そこ", "そこ", "そこ", "pronoun"}}},
        {"水をください。", {{"水", "水", "みず", "noun"}, {"ください", "ください", "ください", "expression"}}},
        {"テレビを見ない。", {{"テレビ", "テレビ", "テレビ", "noun"}, {"見ない", "見る", "みる", "verb"}}},
        {"もう一度言ってください。", {{"もう一度", "もう一度", "もういちど", "expression"}}},
        {"もう食べた。", {{"もう", "もう", "もう", "adverb"}, {"食べた", "食べる", "たべる", "verb"}}},
        {"お茶を飲みましょう。", {{"お茶", "お茶", "おちゃ", "noun"}, {"飲みましょう", "飲む", "のむ", "verb"}}},
        {"窓を開けた。", {{"窓", "窓", "まど", "noun"}, {"開けた", "開ける", "あける", "verb"}}},
        // A verb or adjective standing apart from what follows is still its dictionary word.
        {"友達とスケートをしに行った。", {{"し", "する", "する", "verb"}, {"に", "に", "に", "particle"}}},
        {"子供たちの楽しそうな声。", {{"楽し", "楽しい", "たのしい", "i-adjective"}}},
        {"もう行かなくっちゃ。", {{"行か", "行く", "いく", "verb"}}},
        // A word the analyser reads as one stands as written, even when listed as a phrase too.
        {"それは私にも言える。", {{"言える", "言える", "いえる", "verb"}}},
        // A kanji word spelled in kana is not made of a word and what follows it (いいん, 委員).
        {"それでいいんです。", {{"いい", "いい", "いい", "i-adjective"}}},
        // An auxiliary ending a verb's chain stays with the verb (食べた|ん, not 食べ|たん).
        {"もう食べたんです。", {{"食べた", "食べる", "たべる", "verb"}, {"です", "です", "です", "auxiliary"}}},
    };
    return kSentences;
}

// Numbers with their counters read as Japanese reads them, and readings the place of a word
// asks for (この方 before どなた, 大勢 before の人, 日本 as ordinary text reads it).
const std::vector<Sentence>& countedAndPlacedSentences() {
    static const std::vector<Sentence> kSentences = {
        {"一人で映画を見ました。", {{"一人", "一人", "ひとり", "noun"}, {"見ました", "見る", "みる", "verb"}}},
        {"二人で行きましょう。", {{"二人", "二人", "ふたり", "noun"}}},
        {"四月一日は休みです。", {{"四月", "四月", "しがつ", "noun"}, {"一日", "一日", "ついたち", "noun"}}},
        {"一日に三回薬を飲みます。", {{"一日", "一日", "いちにち", "noun"}, {"三回", "三回", "さんかい", "noun"}}},
        {"五日に帰ります。", {{"五日", "五日", "いつか", "noun"}}},
        {"二十日に会いましょう。", {{"二十日", "二十日", "はつか", "noun"}}},
        {"三階に行きます。", {{"三階", "三階", "さんがい", "noun"}}},
        {"弟は二十歳になった。", {{"二十歳", "二十歳", "はたち", "noun"}}},
        {"九時に起きます。", {{"九時", "九時", "くじ", "noun"}}},
        {"七時に朝ご飯を食べる。", {{"七時", "七時", "しちじ", "noun"}}},
        {"九月に日本へ行く。", {{"九月", "九月", "くがつ", "noun"}, {"日本", "日本", "にほん", "noun"}}},
        {"りんごを一つください。", {{"一つ", "一つ", "ひとつ", "noun"}}},
        {"ペンを六本買った。", {{"六本", "六本", "ろっぽん", "noun"}}},
        {"鉛筆が五本あります。", {{"五本", "五本", "ごほん", "noun"}}},
        {"十分待った。", {{"十分", "十分", "じゅっぷん", "noun"}}},
        // Numbers and counters the dictionary does not list whole stand for the counter.
        {"5階に住んでいる。", {{"5階", "5階", "ごかい", "suffix"}}},
        {"３階に住んでいる。", {{"３階", "３階", "さんがい", "suffix"}}},
        {"猫が八匹いる。", {{"八匹", "八匹", "はっぴき", "suffix"}}},
        {"コーヒーを三杯飲んだ。", {{"三杯", "三杯", "さんばい", "suffix"}}},
        {"百本の木がある。", {{"百本", "百本", "ひゃっぽん", "suffix"}}},
        {"十四日に試験がある。", {{"十四日", "十四日", "じゅうよっか", "noun"}}},
        {"二十四日は日曜日です。", {{"二十四日", "二十四日", "にじゅうよっか", "noun"}}},
        {"四時に会おう。", {{"四時", "四時", "よじ", "noun"}}},
        {"大勢の人が来た。", {{"大勢", "大勢", "おおぜい", "noun"}, {"人", "人", "ひと", "noun"}}},
        {"この方はどなたですか。", {{"この方", "この方", "このかた", "pronoun"}, {"どなた", "どなた", "どなた", "pronoun"}}},
        {"駅の方へ歩いた。", {{"方", "方", "ほう", "noun"}}},
        {"日本は島国です。", {{"日本", "日本", "にほん", "noun"}}},
    };
    return kSentences;
}

class FirstYearSentences : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MorphemeBounds::available()) << "MeCab with IPADIC (mecab-ipadic-utf8) is installed by the setup";
        if (!fs::exists(kRealWords)) GTEST_SKIP() << "the real word dictionary (edict) is not installed";
    }
};

TEST_F(FirstYearSentences, EveryWordGetsItsEntryDictionaryFormAndReading) {
    for (const Sentence& s : firstYearSentences()) check(realWords().search(), s);
}

// The card is headed by the spelling on the screen: a word usually written in kana stays kana
// (これ, not its rare kanji 惟), a kanji spelling stays itself (見る, not 観る; 生れる, not 産れる).
// An entry usually written in kana lists its kanji as other forms, marked so.
struct Headed {
    const char* text;
    const char* surface;
    const char* headword;
    const char* reading;
    int usuallyKana; // 1 marked usually kana, 0 not, -1 either
};

TEST_F(FirstYearSentences, TheCardIsHeadedByTheSpellingOnScreen) {
    Search::DictSearch& search = realWords().search();
    const Headed cases[] = {
        {"これは私の本です。", "これ", "これ", "これ", 1},
        // の's 乃 and それ's 其 are kept only for searching: nothing to mark as usually kana.
        {"私の猫は魚が好きです。", "の", "の", "の", 0},
        {"それは何ですか。", "それ", "それ", "それ", 0},
        {"この部屋は広くない。", "この", "この", "この", 1},
        {"その本はとても面白い。", "とても", "とても", "とても", 1},
        {"すみません、駅はどこですか。", "どこ", "どこ", "どこ", 1},
        {"毎朝コーヒーを飲みます。", "コーヒー", "コーヒー", "コーヒー", 1},
        {"雨になっている。", "なっている", "なる", "なる", 1},
        {"机の上に本がある。", "ある", "ある", "ある", 1},
        {"話すことができる。", "こと", "こと", "こと", 1},
        {"映画を見に行きました。", "見", "見る", "みる", 0},
        {"昨日映画を見ました。", "見ました", "見る", "みる", 0},
        {"子供が生れた。", "生れた", "生れる", "うまれる", 0},
        {"水をください。", "ください", "ください", "ください", 1},
        // Written in kanji on the screen, a word usually written in kana keeps its kanji.
        {"大事な事を忘れた。", "事", "事", "こと", 0},
        // いる in kana is 居る "to be", not 鋳る "to cast", whose kanji a text would show.
        {"猫がいます。", "います", "いる", "いる", 1},
        {"水を飲みたい。", "水", "水", "みず", 0},
        // A word written in kanji but spelled in kana on the screen is headed by its kanji, so
        // the learner sees which word it is; the reading is the kana on the screen.
        {"ねこがいます。", "ねこ", "猫", "ねこ", 0},
    };
    for (const Headed& c : cases) {
        const auto tokens = Segmenter::words(c.text, search);
        const auto t = std::find_if(tokens.begin(), tokens.end(), [&](const auto& w) { return w.text == c.surface; });
        if (t == tokens.end()) {
            ADD_FAILURE() << c.text << ": no word " << c.surface << " in " << shown(tokens);
            continue;
        }
        ASSERT_TRUE(t->hasId) << c.text << ": " << c.surface;
        const Headword::Spelling spelling = Headword::ofEntry(search, t->id, t->dictionaryForm, t->reading);
        EXPECT_EQ(spelling.text, c.headword) << c.text << ": " << c.surface;
        EXPECT_EQ(spelling.reading, c.reading) << c.text << ": " << c.surface;
        if (c.usuallyKana >= 0) {
            EXPECT_EQ(spelling.usuallyKana, c.usuallyKana == 1) << c.text << ": " << c.surface;
        }
        EXPECT_EQ(std::find(spelling.otherForms.begin(), spelling.otherForms.end(), spelling.text),
                  spelling.otherForms.end())
            << c.text << ": " << c.surface;
    }
}

// Looked up without a spelling on the screen (a search by meaning), an entry whose first sense
// is usually written in kana is headed by its kana; one that is kana only in a later sense
// (見る as "to try") keeps its kanji.
TEST_F(FirstYearSentences, WithoutASpellingOnScreenTheFirstSenseDecides) {
    Search::DictSearch& search = realWords().search();
    const std::pair<const char*, const char*> cases[] = {{"此れ", "これ"}, {"事", "こと"}, {"見る", "みる"}, {"水", "みず"}};
    for (const auto& [writing, kana] : cases) {
        const auto ids = search.JMDICT->id_by_kanji(writing);
        ASSERT_FALSE(ids.empty()) << writing;
        // The everyday entry of the writing: its first sense carries the kana mark or not.
        const auto id = ids.front();
        const Headword::Spelling spelling = Headword::ofEntry(search, id, "", "");
        const bool headedByKana = spelling.text == kana;
        EXPECT_EQ(headedByKana, std::string(writing) == "此れ" || std::string(writing) == "事") << writing;
        EXPECT_EQ(spelling.usuallyKana, headedByKana) << writing;
    }
}

// Writings the dictionary keeps only for searching (乃 and 之 for the particle の) neither head
// the card nor stand on it as other spellings; a text that itself uses one is headed by it.
TEST_F(FirstYearSentences, SpellingsKeptOnlyForSearchingAreNotOfferedAsTheWordsOwn) {
    Search::DictSearch& search = realWords().search();
    const auto tokens = Segmenter::words("これは私の本です。", search);
    const auto no = std::find_if(tokens.begin(), tokens.end(), [](const auto& w) { return w.text == "の"; });
    ASSERT_NE(no, tokens.end()) << shown(tokens);
    ASSERT_TRUE(no->hasId);
    const Headword::EntryForms forms = Headword::formsOf(search, no->id);
    ASSERT_TRUE(forms.writingsSearchOnly) << "the particle's entry should keep 乃 and 之 for searching only";
    const struct {
        const char* matched;
        const char* headword;
    } cases[] = {{"の", "の"}, {"", "の"}, {"之", "之"}};
    for (const auto& c : cases) {
        const Headword::Spelling spelling = Headword::choose(forms, c.matched, "の");
        EXPECT_EQ(spelling.text, c.headword) << "matched: " << c.matched;
        EXPECT_EQ(spelling.reading, "の") << "matched: " << c.matched;
        EXPECT_TRUE(spelling.otherForms.empty()) << "matched: " << c.matched;
        EXPECT_FALSE(spelling.usuallyKana) << "matched: " << c.matched;
    }
    // An everyday word's other spellings are still offered.
    const auto koto = search.JMDICT->id_by_kanji("事");
    ASSERT_FALSE(koto.empty());
    EXPECT_FALSE(Headword::ofEntry(search, koto.front(), "こと", "こと").otherForms.empty());
}

// Dictionary search on the same dictionary: an English word finds the entry whose first
// gloss it is before those that only hold it ("water": 水, not 水分; "tooth": 歯); a kana
// particle finds the particle before the nouns that sound the same (は, not 歯).
TEST_F(FirstYearSentences, DictionarySearchFindsTheFirstYearWordFirst) {
    Search::DictSearch& search = realWords().search();
    const std::pair<const char*, const char*> cases[] = {
        {"water", "水"}, {"tooth", "歯"}, {"は", "は"}, {"cat", "猫"}, {"が", "が"}, {"から", "から"},
    };
    for (const auto& [query, expected] : cases) {
        const auto ids = Search::findEntries(search, query, 16);
        ASSERT_FALSE(ids.empty()) << query;
        const Headword::Spelling first = Headword::ofEntry(search, ids.front(), "", "");
        EXPECT_EQ(first.text, expected) << query;
        if (std::string(expected) == "は") {
            const auto pos = search.JMDICT->pos_by_id(ids.front());
            EXPECT_NE(std::find(pos.begin(), pos.end(), "prt"), pos.end()) << query;
        }
    }
}

TEST_F(FirstYearSentences, NumbersWithCountersAndWordsTheirPlaceReadsAreReadAsJapaneseReadsThem) {
    for (const Sentence& s : countedAndPlacedSentences()) check(realWords().search(), s);
}

// A verb in kana ending a set phrase is the entry the phrase writes it with: つかぬ of
// 見当がつかぬ is 付く (見当が付く), not 点く "to be lit".
TEST_F(FirstYearSentences, AVerbInKanaEndingASetPhraseIsTheEntryThePhraseNames) {
    Search::DictSearch& search = realWords().search();
    const auto index = Segmenter::WordIndex::of(search);
    const auto tokens = Segmenter::words("どうなるか見当がつかぬ。", search);
    const auto verb = std::find_if(tokens.begin(), tokens.end(), [](const auto& t) { return t.text == "つかぬ"; });
    ASSERT_NE(verb, tokens.end()) << shown(tokens);
    EXPECT_EQ(verb->dictionaryForm, "つく");
    const auto forms = index->formsOf(verb->id);
    EXPECT_NE(std::find(forms.begin(), forms.end(), "付く"), forms.end()) << "entry " << verb->id;
    EXPECT_EQ(std::find(forms.begin(), forms.end(), "点く"), forms.end()) << "entry " << verb->id;
}

// A word's place chooses which of its entry's senses leads the card: の ending a question asks,
// a quoting と quotes, 下さい after a verb's て form asks someone to do it; elsewhere the
// dictionary's order stands (の between nouns is the possessive). `sense` is what the word
// carries (empty: the dictionary's order), `first` the meaning the card then leads with, `never`
// one it must not lead with.
struct Sensed {
    const char* text;
    const char* surface;
    const char* dictionaryForm;
    const char* kind;
    const char* sense;
    const char* first;
    const char* never;
};

TEST_F(FirstYearSentences, TheSenseAWordsPlaceAsksForLeadsItsMeanings) {
    Search::DictSearch& search = realWords().search();
    const auto index = Segmenter::WordIndex::of(search);
    const Sensed cases[] = {
        {"どこへ行くの？", "の", "の", "particle", "indicates question", "indicates question", "indicates possessive"},
        {"私の猫は魚が好きです。", "の", "の", "particle", "", "indicates possessive", nullptr},
        {"そうなの。", "の", "の", "particle", "indicates a confident conclusion", "indicates a confident conclusion",
         "indicates possessive"},
        // The analyser's noun の after a verb is the particle that makes a noun of it, not 野.
        {"食べるのが好きです。", "の", "の", "particle", "nominalizes verbs and adjectives",
         "nominalizes verbs and adjectives", "plain"},
        {"桜が開花したと発表した。", "と", "と", "particle", "used for quoting (thoughts, speech, etc.)",
         "used for quoting (thoughts, speech, etc.)", "if"},
        {"猫と犬がいる。", "と", "と", "particle", "and", "and", "if"},
        {"日曜日に友達と会います。", "と", "と", "particle", "with", "with", "if"},
        // The analyser joins the nouns around と (並立助詞); a person or companion before it and a
        // deed after it make it "with", a second person or a subject after it "and".
        {"友達と映画を見に行った。", "と", "と", "particle", "with", "with", "and"},
        {"田中さんと昼ご飯を食べた。", "と", "と", "particle", "with", "with", "and"},
        {"兄と公園で遊んだ。", "と", "と", "particle", "with", "with", "and"},
        {"パンと牛乳を買った。", "と", "と", "particle", "and", "and", "with"},
        {"友達と先生が来た。", "と", "と", "particle", "and", "and", "with"},
        {"母と妹と買い物に行った。", "と", "と", "particle", "and", "and", "with"},
        {"友達と映画が好きだ。", "と", "と", "particle", "and", "and", "with"},
        {"春になると暖かくなる。", "と", "と", "particle", "", "if", nullptr},
        {"水をください。", "ください", "ください", "expression", "", "please (give me)", "to give"},
        // After a て form the analyser's 下さる helps the verb: its sense of doing one a kindness.
        {"ここに座って下さい。", "下さい", "下さる", "verb", "to kindly do for one", "to kindly do for one", "to give"},
        {"どうなるか見当がつかぬ。", "つかぬ", "つく", "verb", "", "to be attached", "to be lit (of a lamp, burner, etc.)"},
        // EDICT's よ has no sense for the particle ending a sentence (its senses are all calls:
        // "hey", "yo"): none is chosen, none made up; the particle is still the particle.
        {"家に帰ろうよ。", "よ", "よ", "particle", "", nullptr, nullptr},
    };
    for (const Sensed& c : cases) {
        const auto tokens = Segmenter::words(c.text, search);
        const auto t = std::find_if(tokens.begin(), tokens.end(), [&](const auto& w) { return w.text == c.surface; });
        if (t == tokens.end()) {
            ADD_FAILURE() << c.text << ": no word " << c.surface << " in " << shown(tokens);
            continue;
        }
        ASSERT_TRUE(t->hasId) << c.text << ": " << c.surface;
        EXPECT_EQ(t->dictionaryForm, c.dictionaryForm) << c.text << ": " << c.surface;
        EXPECT_TRUE(hasKind(index->marks(t->id).kinds, c.kind)) << c.text << ": " << c.surface << " is no " << c.kind;
        EXPECT_EQ(t->sense, c.sense) << c.text << ": " << c.surface;
        const auto meanings = SenseContext::glossesLeadingWith(search.JMDICT->senses_by_id(t->id), t->sense);
        ASSERT_FALSE(meanings.empty()) << c.text << ": " << c.surface;
        if (c.first) {
            EXPECT_EQ(meanings.front(), c.first) << c.text << ": " << c.surface;
        }
        if (c.never) {
            EXPECT_NE(meanings.front(), c.never) << c.text << ": " << c.surface;
        }
        // The card lists every meaning still, the chosen sense's first.
        EXPECT_EQ(meanings.size(), search.JMDICT->gloss_by_id(t->id).size()) << c.text << ": " << c.surface;
    }
}

// Text written in kana: each word opens the entry its kanji writing would, and the card is
// headed by that entry's common writing (見る, not 観る), or, for a word usually written in
// kana, by its kana with the common writing first among the others (わかる, then 分かる). A verb
// and its polite ending are one word (わかりました, not わかり and 増す's ました); a noun in kana
// where its neighbours ask for a noun is that noun, not a verb's stem or form (うみへ, かみを,
// きってを, みずを), nor cut at a small っ (にっき). `headword` empty: any writing of the entry.
struct KanaWord {
    const char* text;
    const char* surface;
    const char* dictionaryForm;
    const char* kind;
    const char* headword;
    const char* firstOther;   // the first of the other writings, when it matters
};

const KanaWord kKanaWords[] = {
    {"テレビをみる。", "みる", "みる", "verb", "見る", ""},
    {"話をきく。", "きく", "きく", "verb", "聞く", ""},
    {"友達にあう。", "あう", "あう", "verb", "会う", ""},
    {"よくわかりました。", "わかりました", "わかる", "verb", "わかる", "分かる"},
    {"ともだちとえいがをみました。", "みました", "みる", "verb", "見る", ""},
    {"ともだちとえいがをみました。", "えいが", "えいが", "noun", "映画", ""},
    {"うみへいく。", "うみ", "うみ", "noun", "海", ""},
    {"かみをきる。", "かみ", "かみ", "noun", "", ""},
    {"きってをはる。", "きって", "きって", "noun", "切手", ""},
    {"にっきを書く。", "にっき", "にっき", "noun", "日記", ""},
    {"つめたいみずをのむ。", "みず", "みず", "noun", "水", ""},
};

void checkKanaWords(Search::DictSearch& search) {
    const auto index = Segmenter::WordIndex::of(search);
    for (const KanaWord& c : kKanaWords) {
        const auto tokens = Segmenter::words(c.text, search);
        const auto t = std::find_if(tokens.begin(), tokens.end(), [&](const auto& w) { return w.text == c.surface; });
        if (t == tokens.end()) {
            ADD_FAILURE() << c.text << ": no word " << c.surface << " in " << shown(tokens);
            continue;
        }
        ASSERT_TRUE(t->hasId) << c.text << ": " << c.surface;
        EXPECT_EQ(t->dictionaryForm, c.dictionaryForm) << c.text << ": " << c.surface;
        EXPECT_TRUE(hasKind(index->marks(t->id).kinds, c.kind))
            << c.text << ": " << c.surface << " is no " << c.kind << " (" << shown(tokens) << ")";
        const Headword::Spelling spelling = Headword::ofEntry(search, t->id, t->dictionaryForm, t->reading);
        if (*c.headword) {
            EXPECT_EQ(spelling.text, c.headword) << c.text << ": " << c.surface;
        }
        if (*c.firstOther) {
            ASSERT_FALSE(spelling.otherForms.empty()) << c.text << ": " << c.surface;
            EXPECT_EQ(spelling.otherForms.front(), c.firstOther) << c.text << ": " << c.surface;
        }
        EXPECT_EQ(std::find(spelling.otherForms.begin(), spelling.otherForms.end(), spelling.text),
                  spelling.otherForms.end())
            << c.text << ": " << c.surface;
    }
}

TEST_F(FirstYearSentences, WordsWrittenInKanaOpenTheirEntriesHeadedByTheCommonWriting) {
    checkKanaWords(realWordsWithLevels().search());
}

// The same where the 2016 JMdict file decided the order of the writings when the dictionary
// was built.
TEST_F(FirstYearSentences, WordsWrittenInKanaOpenTheirEntriesHeadedByJmdictsCommonWriting) {
    if (!fs::exists(std::string(VELTO_SHARED_DATA_DIR) + kJmdict2016)) GTEST_SKIP() << "no 2016 JMdict file";
    checkKanaWords(realWordsWithJmdict().search());
}

// The dictionary search for a verb typed in kana lists its entry headed by its common writing
// (a word usually written in kana by its kana), the common writing first among the writings.
TEST_F(FirstYearSentences, DictionarySearchForAVerbInKanaListsItsCommonWritingFirst) {
    Search::DictSearch& search = realWords().search();
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"みる", "見る", "見る"}, {"きく", "聞く", "聞く"}, {"わかる", "わかる", "分かる"}};
    for (const auto& [query, headword, writing] : cases) {
        const auto ids = Search::findEntries(search, query, 16);
        ASSERT_FALSE(ids.empty()) << query;
        EXPECT_EQ(Headword::ofEntry(search, ids.front(), query, "").text, headword) << query;
        EXPECT_EQ(search.JMDICT->kanji_by_id(ids.front()).front(), writing) << query;
    }
}

// The grammar screen names a sentence's words as their cards do, from the entry and sense the
// splitting chose: の ending a question is the asking particle (alone, の would be 野 "field", a
// noun), and a request with ください is polite.
TEST_F(FirstYearSentences, TheGrammarAnalysisNamesEachWordAsItsCardDoes) {
    Search::DictSearch& search = realWords().search();
    const Grammar::WordAnalyzer analyzer(std::make_shared<Search::DictSearch>(realWords().path()));
    struct Named {
        const char* text;
        const char* word;
        const char* type;
        const char* note;
    };
    const Named cases[] = {
        {"どこへ行くの？", "の", "particle", "indicates question"},
        {"どこへ行くの？", "どこ", "pronoun", nullptr},
        {"私の猫は魚が好きです。", "の", "particle", nullptr},
        {"食べるのが好きです。", "の", "particle", "nominalizes verbs and adjectives"},
        {"友達と映画を見に行った。", "と", "particle", "with"},
    };
    for (const Named& c : cases) {
        const auto words = analyzer.analyzeWords(c.text);
        const auto w = std::find_if(words.begin(), words.end(), [&](const auto& r) { return r.input == c.word; });
        ASSERT_NE(w, words.end()) << c.text << ": no word " << c.word;
        EXPECT_EQ(w->partOfSpeech, c.type) << c.text << ": " << c.word;
        if (c.note) {
            EXPECT_EQ(w->note, c.note) << c.text << ": " << c.word;
        }
        // The card names the word's type from the same tags.
        const auto tokens = Segmenter::words(c.text, search);
        const auto t = std::find_if(tokens.begin(), tokens.end(), [&](const auto& k) { return k.text == c.word; });
        ASSERT_TRUE(t != tokens.end() && t->hasId) << c.text << ": " << c.word;
        const auto tags = Grammar::PartsOfSpeech::tagsOf(search.JMDICT->senses_by_id(t->id), t->sense);
        ASSERT_FALSE(tags.empty()) << c.text << ": " << c.word;
        EXPECT_EQ(Grammar::PartsOfSpeech::compare(tags, {}).dictionary, c.type) << c.text << ": " << c.word;
    }

    struct Polite {
        const char* word;
        const char* dictionaryForm;
        const char* formality;
    };
    const Polite forms[] = {
        {"飲んでください", "飲む", "polite"},
        {"行きました", "行く", "polite"},
        {"飲んで", "飲む", "plain"},
        {"飲みなさい", "飲む", "polite"},
    };
    for (const Polite& f : forms) {
        const Grammar::WordAnalysisResult r = analyzer.analyze(f.word);
        EXPECT_EQ(r.dictionaryForm, f.dictionaryForm) << f.word;
        ASSERT_TRUE(r.details) << f.word;
        EXPECT_EQ(r.details->formality, f.formality) << f.word << ": " << r.note;
    }
}

// The same choices on a small dictionary whose homonyms are the traps: 歯, 葉 and the particle
// は; 野 and の; 私 read あたし, わたし or し; 今日 read こんにち or きょう; これ beside 凝る;
// なう, しなう beside なる, する.
TEST(WordChoice, TheAnalyserDecidesAmongHomonyms) {
    ASSERT_TRUE(MorphemeBounds::available());
    Search::DictSearch& search = homonyms().search();
    const Sentence cases[] = {
        {"私の猫は魚が好きです。",
         {{"私", "私", "わたし", "pronoun"}, {"の", "の", "の", "particle"}, {"は", "は", "は", "particle"},
          {"が", "が", "が", "particle"}}},
        {"今日はこれ", {{"今日", "今日", "きょう", "noun"}, {"これ", "これ", "これ", "pronoun"}}},
        {"何もしない", {{"何", "何", "なに", "pronoun"}, {"も", "も", "も", "particle"}, {"しない", "する", "する", "verb"}}},
        {"雨になっている", {{"に", "に", "に", "particle"}, {"なっている", "なる", "なる", "verb"}}},
    };
    for (const Sentence& s : cases) check(search, s);
}

// A word the dictionary lists as it stands is never read as the inflection of another (これ
// is no form of 凝る).
TEST(WordChoice, WordsTheDictionaryListsAreNotDeinflected) {
    Search::DictSearch& search = homonyms().search();
    for (const char* word : {"これ", "何"}) {
        const auto tokens = Segmenter::words(word, search);
        ASSERT_EQ(tokens.size(), 1u) << word;
        EXPECT_EQ(tokens.front().dictionaryForm, word);
        EXPECT_TRUE(tokens.front().reasons.empty()) << word;
    }
}

} // namespace
