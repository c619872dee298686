// The page's files as a request's path finds them: a table of paths, the
// plain ones found and every way out of the folder refused (.., its
// encodings decoded once, /./, //, a backslash, NUL, a symlink leading
// outside, a hidden name), with a folder, an absent file and a kind not
// served refused too; and the content type by extension.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "WEB_STATIC_FILES.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace {

TEST(WebStaticFiles, PathsFindTheFoldersFilesAndNothingElse) {
  TempDir temp;
  const std::string web = temp.file("web");
  ASSERT_EQ(mkdir(web.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((web + "/js").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((web + "/sub.js").c_str(), 0755), 0);  // a folder named like a file
  writeBytes(web + "/index.html", {'<', 'p', '>'});
  writeBytes(web + "/js/main.js", {'1'});
  writeBytes(web + "/js/a b.js", {'2'});
  writeBytes(web + "/notes.txt", {'3'});
  writeBytes(web + "/.hidden.js", {'4'});
  writeBytes(temp.file("outside.html"), {'5'});
  writeBytes(temp.file("outside.js"), {'6'});
  ASSERT_EQ(symlink(temp.file("outside.html").c_str(), (web + "/out.html").c_str()), 0);
  ASSERT_EQ(symlink("../../outside.js", (web + "/js/up.js").c_str()), 0);
  ASSERT_EQ(symlink(temp.path().c_str(), (web + "/tmp").c_str()), 0);
  ASSERT_EQ(symlink("main.js", (web + "/js/same.js").c_str()), 0);  // inside: fine
  const std::string root = realFolder(web);
  ASSERT_FALSE(root.empty());

  struct CASE {
    std::string path;
    const char* file;  // relative to the folder; null: refused
  };
  const CASE cases[] = {
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/js/main.js", "js/main.js"},
      {"/%6As/main%2ejs", "js/main.js"},  // encoded plain names decode once
      {"/js/a%20b.js", "js/a b.js"},
      {"/js/same.js", "js/main.js"},  // a symlink within the folder
      {"/../outside.html", nullptr},
      {"/js/../index.html", nullptr},
      {"/js/..", nullptr},
      {"/%2e%2e/outside.html", nullptr},
      {"/%2E%2E/outside.html", nullptr},
      {"/js/%2e%2e/index.html", nullptr},
      {"/%252e%252e/outside.html", nullptr},  // decoded once: %2e%2e stays, refused
      {"/..%2foutside.html", nullptr},
      {"/./index.html", nullptr},
      {"/js/./main.js", nullptr},
      {"//index.html", nullptr},
      {"/js//main.js", nullptr},
      {"/js\\main.js", nullptr},
      {"/js%5cmain.js", nullptr},
      {"/..\\outside.html", nullptr},
      {std::string("/index.html\0.js", 15), nullptr},
      {"/index.html%00.js", nullptr},
      {"/out.html", nullptr},        // a symlink to a file outside
      {"/js/up.js", nullptr},        // a relative one
      {"/tmp/outside.js", nullptr},  // through a symlinked folder
      {"/js", nullptr},              // a folder: no listing
      {"/js/", nullptr},
      {"/sub.js", nullptr},  // a folder with a served extension
      {"/absent.html", nullptr},
      {"/js/absent.js", nullptr},
      {"/notes.txt", nullptr},  // a kind not served
      {"/.hidden.js", nullptr},
      {"index.html", nullptr},  // not absolute
      {"", nullptr},
      {"/%zzindex.html", nullptr},
      {"/index.html%2", nullptr},
      {"/index.html%", nullptr},
      {"/" + root.substr(1) + "/index.html", nullptr},  // the folder's own path inside it
  };
  for (const CASE& c : cases) {
    std::string file;
    const bool found = resolveStaticPath(root, c.path, file);
    if (c.file == nullptr) {
      EXPECT_FALSE(found) << "'" << c.path << "' gave " << file;
    } else {
      EXPECT_TRUE(found) << "'" << c.path << "'";
      EXPECT_EQ(file, root + "/" + c.file) << "'" << c.path << "'";
    }
  }
  std::string file;
  EXPECT_FALSE(resolveStaticPath("", "/index.html", file));  // no folder, nothing
  EXPECT_EQ(realFolder(web + "/index.html"), "");            // a file is no folder
  EXPECT_EQ(realFolder(temp.file("absent")), "");
}

TEST(WebStaticFiles, ContentTypesByExtension) {
  struct CASE {
    const char* file;
    const char* type;
  };
  const CASE cases[] = {
      {"a/index.html", "text/html; charset=utf-8"},
      {"main.js", "text/javascript; charset=utf-8"},
      {"m.mjs", "text/javascript; charset=utf-8"},
      {"page.css", "text/css; charset=utf-8"},
      {"x.json", "application/json"},
      {"i.svg", "image/svg+xml"},
      {"p.png", "image/png"},
      {"main.js.map", "application/json"},
      {"w.wasm", "application/wasm"},
      {"notes.txt", ""},
      {"README", ""},
      {"page.HTML", ""},
      {"dir.js/file", ""},
      {"x.html.gz", ""},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(contentTypeOf(c.file), c.type) << c.file;
  }
}

}  // namespace
