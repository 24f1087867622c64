#include "acct/mask.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Mask, SecretsAreMaskedRawAndInEveryJsonSpelling) {
  struct Case {
    std::vector<std::string> secrets;
    std::string text;
    std::string masked;
  } cases[] = {
      {{"abcd"}, "xabcdx", "x***x"},
      {{"abcd", "abcdef"}, "xabcdefx", "x***x"},
      {{"abcd"}, "abcd abcd", "*** ***"},
      {{"abcd"}, "abcdabcd", "******"},
      {{"abcd", "cdef"}, "abcdef", "***"},
      {{"abab"}, "ababab", "***"},
      {{"abcd"}, "abc", "abc"},
      {{"abcd"}, R"(ab\cd)", R"(ab\cd)"},
      {{"abcd"}, R"(abc\u0064)", "***"},
      {{R"(pa"ss)"}, R"({"t":"pa\"ss"})", R"({"t":"***"})"},
      {{R"(pa"ss)"}, R"({"t":"pa\u0022ss"})", R"({"t":"***"})"},
      {{R"("quoted)"}, R"(x\"quoted)", "x***"},
      {{R"(C:\key)"}, R"("C:\\key")", R"("***")"},
      {{R"(C:\key)"}, R"(C:\key)", "***"},
      {{R"(\\srv)"}, R"(\\srv and \\\\srv)", "*** and ***"},
      {{"line1\nline2"}, R"("line1\nline2")", R"("***")"},
      {{"ab\tcd"}, R"(ab\tcd ab\u0009cd)", "*** ***"},
      {{"ab\x01"
        "cd"},
       R"(ab\u0001cd)",
       "***"},
      {{"a/b/c"}, R"(a\/b\/c)", "***"},
      {{"密码abcd"}, "密码abcd", "***"},
      {{"密码abcd"}, R"(\u5bc6\u7801abcd \u5BC6\u7801abcd)", "*** ***"},
      {{"ke😀y"}, R"(ke\ud83d\ude00y)", "***"},
      {{"ke😀y"}, R"(ke\ud83dy)", R"(ke\ud83dy)"},
      {{"\xFF\xFE"
        "ab"},
       "x\xFF\xFE"
       "ab",
       "x***"},
      {{"x"}, "ax", "a***"},
      // Secrets sharing a first byte, told apart by what follows it, raw or escaped.
      {{"sk-ant-a", "skz", "s\n"},
       R"(s\u006b-ant-a sk\u002dant-a s\u006bz s\nk)",
       "*** *** *** ***k"},
      {{"sk-ant-a", "skz"}, R"(s\nk s\/k s\k s\u006 sk)", R"(s\nk s\/k s\k s\u006 sk)"},
      {{"ab"}, R"(a\u0062 a\/b a\b a\u0063 a)", R"(*** a\/b a\b a\u0063 a)"},
      {{"密码abcd"}, R"(密\u7801abcd)", "***"},
      {{"\\srv"}, R"(\\u0073rv)", "***"},
      {{""}, "text", "text"},
      {{}, "text", "text"},
      {{"abcd"}, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(acct::redact(c.text, c.secrets), c.masked) << c.text;
    std::string buffer = "left from an earlier line";
    const std::string_view viewed = acct::Masker(c.secrets).mask(c.text, buffer);
    EXPECT_EQ(viewed, c.masked) << c.text;
    // Nothing masked: the text itself, not a copy.
    if (c.masked == c.text) {
      EXPECT_EQ(viewed.data(), c.text.data()) << c.text;
    }
  }
}

// Every byte covered by a raw occurrence of a secret is masked; overlapping
// occurrences form one stretch, touching ones stay apart.
std::string reference_mask(const std::string& text, const std::vector<std::string>& secrets) {
  std::vector<std::pair<size_t, size_t>> found;
  for (size_t i = 0; i < text.size(); ++i)
    for (const auto& s : secrets)
      if (!s.empty() && text.compare(i, s.size(), s) == 0) found.emplace_back(i, i + s.size());
  std::sort(found.begin(), found.end());
  std::string out;
  size_t copied = 0;
  for (size_t k = 0; k < found.size();) {
    auto [start, end] = found[k];
    for (++k; k < found.size() && found[k].first < end; ++k) end = std::max(end, found[k].second);
    out += text.substr(copied, start - copied) + "***";
    copied = end;
  }
  return out + text.substr(copied);
}

TEST(Mask, AgreesWithAPlainSearchOnRandomTexts) {
  std::mt19937 rng(7);
  auto random_text = [&](size_t max_len) {
    std::string s(rng() % (max_len + 1), ' ');
    for (char& c : s) c = "abc"[rng() % 3];
    return s;
  };
  std::string reused;  // one buffer for every round, as a run keeps it from line to line
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> secrets;
    for (int k = 1 + rng() % 4; k > 0; --k) secrets.push_back(random_text(5));
    const std::string text = random_text(40);
    const acct::Masker masker(secrets);
    ASSERT_EQ(masker.mask(text), reference_mask(text, secrets)) << text;
    ASSERT_EQ(masker.mask(text, reused), reference_mask(text, secrets)) << text;
  }
}

}  // namespace
