// /f --search-in through the built binary: which files each list of places
// finds, in the listing and under --json, with the exact output, error
// output and exit status; and the lists it refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"

namespace {

std::string xmp_packet(const std::string& description) {
  return "<?xpacket begin='\xef\xbb\xbf' id='W5M0MpCehiHzreSzNTczkc9d'?>"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
         description + "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

/// One file for each place the search string can be in, and one whose XMP
/// holds it only in its tags and attribute names.
void write_fixtures(const TempDir& dir) {
  dir.write("a-comment.gif",
            GifBytes::header().comment("by Jane Dev").image().trailer().str());
  dir.write(
      "b-xmp.gif",
      GifBytes::header()
          .xmp(xmp_packet(
              "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>"
              "<dc:creator><rdf:Seq><rdf:li>JANE\n  dev</rdf:li></rdf:Seq>"
              "</dc:creator></rdf:Description>"))
          .image()
          .trailer()
          .str());
  dir.write("c-xmp-attribute.gif",
            GifBytes::header()
                .xmp(xmp_packet("<rdf:Description xmlns:xmp="
                                "'http://ns.adobe.com/xap/1.0/' "
                                "xmp:CreatorTool='Jane Dev Paint'/>"))
                .image()
                .trailer()
                .str());
  dir.write("d-xmp-names.gif",
            GifBytes::header()
                .xmp(xmp_packet("<rdf:Description xmlns:jane='urn:jane' "
                                "xmlns:dev='urn:dev' jane:dev='x'>"
                                "<dev:jane>jane</dev:jane></rdf:Description>"))
                .image()
                .trailer()
                .str());
  // Not well-formed: searched as its bytes.
  dir.write("e-xmp-broken.gif", GifBytes::header()
                                    .xmp("<x:xmpmeta>Jane Dev</x:other>")
                                    .image()
                                    .trailer()
                                    .str());
  dir.write("f-plain-text.gif",
            GifBytes::header().plain_text("Jane Dev").image().trailer().str());
  dir.write("g-nothing.gif",
            GifBytes::header().comment("no one").image().trailer().str());
}

struct SearchCase {
  std::vector<std::string> options;
  std::string out;
  int status;
};

TEST(SearchInRun, EachListOfPlacesFindsTheFilesThatHoldTheString) {
  TempDir dir;
  write_fixtures(dir);
  const std::string all =
      "a-comment.gif\nb-xmp.gif\nc-xmp-attribute.gif\ne-xmp-broken.gif\n"
      "f-plain-text.gif\n";
  const std::vector<SearchCase> cases = {
      {{}, "a-comment.gif\n", 0},
      {{"--search-in=comments"}, "a-comment.gif\n", 0},
      {{"--search-in", "xmp"},
       "b-xmp.gif\nc-xmp-attribute.gif\ne-xmp-broken.gif\n",
       0},
      {{"--search-in=XMP"},
       "b-xmp.gif\nc-xmp-attribute.gif\ne-xmp-broken.gif\n",
       0},
      {{"--search-in=plain_text"}, "f-plain-text.gif\n", 0},
      {{"--search-in=comments,plain_text"},
       "a-comment.gif\nf-plain-text.gif\n",
       0},
      {{"--search-in=all"}, all, 0},
      {{"--search-in=xmp,comments,plain_text"}, all, 0},
  };
  for (const SearchCase& c : cases) {
    std::vector<std::string> args = {"-q", "-j",    "1",
                                     "/f", "*.gif", "jane dev"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const BinaryRun run = run_in(dir, args);
    EXPECT_EQ(run.out, c.out) << describe(run);
    EXPECT_EQ(run.err, "") << describe(run);
    EXPECT_EQ(run.exit_status, c.status) << describe(run);
    // --json lists the same files, one record each.
    args.emplace_back("--json");
    const BinaryRun json = run_in(dir, args);
    std::string files;
    for (std::size_t at = 0;
         (at = json.out.find("{\"file\":\"", at)) != std::string::npos;) {
      at += 9;
      files += json.out.substr(at, json.out.find('"', at) - at) + "\n";
    }
    EXPECT_EQ(files, c.out) << describe(json);
    EXPECT_EQ(json.err, "") << describe(json);
    EXPECT_EQ(json.exit_status, c.status) << describe(json);
  }
}

TEST(SearchInRun, TagsAndAttributeNamesAreNoTextButValuesAre) {
  TempDir dir;
  write_fixtures(dir);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"dev", "b-xmp.gif\nc-xmp-attribute.gif\ne-xmp-broken.gif\n"},
      {"jane:dev", ""},
      {"xmpmeta", "e-xmp-broken.gif\n"},
      {"x", "d-xmp-names.gif\ne-xmp-broken.gif\n"},
  };
  for (const auto& [search, out] : cases) {
    const BinaryRun run = run_in(
        dir, {"-q", "-j", "1", "/f", "*.gif", search, "--search-in=xmp"});
    EXPECT_EQ(run.out, out) << search << "\n" << describe(run);
    EXPECT_EQ(run.exit_status, out.empty() ? 1 : 0) << describe(run);
  }
}

TEST(SearchInRun, TheListingTellsEachFileFoundOnce) {
  TempDir dir;
  dir.write("both.gif", GifBytes::header()
                            .comment("Jane Dev")
                            .plain_text("Jane Dev")
                            .xmp(xmp_packet("<rdf:Description xmlns:xmp="
                                            "'http://ns.adobe.com/xap/1.0/' "
                                            "xmp:Label='Jane Dev'/>"))
                            .trailer()
                            .str());
  const BinaryRun run =
      run_in(dir, {"/f", "both.gif", "jane dev", "--search-in=xmp,plain_text"});
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.out,
            "\n\nPICNOTE V1.0\nSearching both.gif for JANE DEV  \n"
            "Found in : both.gif      \n\nFound in 1 of 1 files.\n");
}

TEST(SearchInRun, RefusesAListThatNamesNoPlaceAndOtherCommands) {
  TempDir dir;
  write_fixtures(dir);
  const std::string takes =
      "picnote: --search-in takes comments, xmp, plain_text or all, or a "
      "list of them with commas: ";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/f", "*.gif", "x", "--search-in=bogus"}, takes + "bogus\n"},
      {{"/f", "*.gif", "x", "--search-in="}, takes + "\n"},
      {{"/f", "*.gif", "x", "--search-in=xmp,,comments"},
       takes + "xmp,,comments\n"},
      {{"/f", "*.gif", "x", "--search-in=xmp,"}, takes + "xmp,\n"},
      {{"/f", "*.gif", "x", "--search-in"},
       "picnote: --search-in needs a value: --search-in LIST\n"},
      {{"/i", "*.gif", "--search-in=xmp"},
       "picnote: --search-in goes with /f only\n"},
  };
  for (const auto& [args, err] : cases) {
    std::vector<std::string> quiet = {"-q"};
    quiet.insert(quiet.end(), args.begin(), args.end());
    const BinaryRun run = run_in(dir, quiet);
    EXPECT_EQ(run.err, err) << describe(run);
    EXPECT_EQ(run.out, "") << describe(run);
    EXPECT_EQ(run.exit_status, 2) << describe(run);
  }
}

}  // namespace
