// Split file copies, outline maps and bounds lists, and the safety of the
// names they are written under.
#include "operations/split_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "core/file_names.h"
#include "operations/img_writer.h"
#include "tests/operations/split_fixture.h"
#include "tests/support/subfile_images.h"

namespace {

const char* const gmapsupp_files[] = {
    "gmapsupp/central-1201-p2.img",  "gmapsupp/dem-1401-p1.img",      "gmapsupp/from-img-index-6324.img",
    "gmapsupp/index-1101-p1.img",    "gmapsupp/many-60maps-3101.img", "gmapsupp/mixed-3families.img",
    "gmapsupp/unicode-1301-p3.img",  "gmapsupp/west-1101-p1.img",
};

// A map record of the given kind and name for the naming rules.
MapEntry named_map(FileKind kind, const char* name8, uint32_t ordinal = 0)
{
    MapEntry map;
    map.kind = kind;
    // strnlen caps the copy at eight bytes and stops at the first NUL, so an eight-character name
    // is copied with no terminator and a shorter one gets no padding here; the tests pass names
    // already space-padded where the padding matters.
    memcpy(map.name, name8, strnlen(name8, 8));
    map.ordinal = ordinal;
    return map;
}

}  // namespace

// The cases trace the rules: '/', '\\' and control bytes become '_', the first dot of each ".."
// becomes '_' (so "../../x" gives "_.__._x"), and a name that is empty or just "." becomes "_".
TEST(SplitNames, SanitisedNamesStayInsideTheDirectory)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"../../x", "_.__._x"}, {"a/b", "a_b"}, {"a\\b", "a_b"}, {std::string("a\x01\x1f\x7f", 4), "a___"},
        {"..", "_."},           {".", "_"},     {"", "_"},      {"ok.TYP", "ok.TYP"},
    };
    // Besides the exact spelling, every result is checked for the two invariants, so a change in
    // spelling must still keep both of them.
    for (const Case& c : cases) {
        std::string name = c.in;
        sanitise_output_file_name(name);
        EXPECT_EQ(name, c.out) << c.in;
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find(".."), std::string::npos);
    }
}

// Trailing spaces are trimmed from the eight-byte name and the three-byte extension, the two are
// joined by '.' and the result is sanitised; an all-space extension leaves a trailing dot, and a
// lowercase extension keeps its case.
TEST(SplitNames, SubfileFileNames)
{
    EXPECT_EQ(make_subfile_file_name("NAME    ", "RGN"), "NAME.RGN");
    EXPECT_EQ(make_subfile_file_name("NAME    ", "   "), "NAME.");
    EXPECT_EQ(make_subfile_file_name("        ", "TRE"), " .TRE");  // the first character stays
    EXPECT_EQ(make_subfile_file_name("12345678", "mp "), "12345678.mp");
    EXPECT_EQ(make_subfile_file_name("../../x ", "TYP"), "_.__._x.TYP");
    EXPECT_EQ(make_subfile_file_name("A\nB     ", "T\tP"), "A_B.T_P");
}

// A leading 'I' takes seven hex digits, otherwise decimal digits may be followed only by spaces;
// zero, anything above 99999999, an embedded letter or space, and an 'I' with no digits all give
// 0, which means "no number".
TEST(SplitNames, NumbersFromMapNames)
{
    EXPECT_EQ(map_name_number("I0012345"), 0x12345u);
    EXPECT_EQ(map_name_number("00012345"), 12345u);
    EXPECT_EQ(map_name_number("1234    "), 1234u);
    EXPECT_EQ(map_name_number("99999999"), 99999999u);
    EXPECT_EQ(map_name_number("I5F5E0FF"), 99999999u);
    EXPECT_EQ(map_name_number("I5F5E100"), 0u);  // 100000000
    EXPECT_EQ(map_name_number("00000000"), 0u);
    EXPECT_EQ(map_name_number("12A45678"), 0u);
    EXPECT_EQ(map_name_number("12 45678"), 0u);
    EXPECT_EQ(map_name_number("I       "), 0u);
    EXPECT_EQ(map_name_number("ABC     "), 0u);
}

TEST(SplitNames, PerMapImgNames)
{
    std::string name;
    // number starts at 7 so the test can see it overwritten, including with 0 in the text case.
    uint32_t number = 7, counter = 0;

    MapEntry hex = named_map(FILE_MPC, "I0012345");
    make_split_map_file_name(hex, counter, name, number);
    // 0x12345 is 74565, written as eight zero-padded decimal digits.
    EXPECT_EQ(name, "00074565.img");
    EXPECT_EQ(number, 74565u);

    MapEntry decimal = named_map(FILE_MPC, "00012345", 1);
    make_split_map_file_name(decimal, counter, name, number);
    // An ordinal of 1 is appended as "-1" before the extension.
    EXPECT_EQ(name, "00012345-1.img");

    MapEntry text = named_map(FILE_MPC, "ABC     ");
    make_split_map_file_name(text, counter, name, number);
    // With the counter at zero, a name with no number keeps its trimmed text and number is set to
    // 0.
    EXPECT_EQ(name, "ABC.img");
    EXPECT_EQ(number, 0u);

    // SRT and index kinds carry a "_srt" or "_mdr" suffix and are not zero-padded; the index name
    // also keeps its ordinal.
    MapEntry srt = named_map(FILE_SRT, "1234    ");
    make_split_map_file_name(srt, counter, name, number);
    EXPECT_EQ(name, "1234_srt.img");
    MapEntry mdr = named_map(FILE_IDX, "MDR     ", 2);
    make_split_map_file_name(mdr, counter, name, number);
    EXPECT_EQ(name, "MDR-2_mdr.img");

    // The TRE map ID comes first, whatever the name says.
    TreInfo tre;
    // The TRE map ID wins over the name's own number.
    tre.map_id = 11000001;
    MapEntry with_tre = named_map(FILE_MPC, "I0012345");
    with_tre.tre_info = &tre;
    make_split_map_file_name(with_tre, counter, name, number);
    EXPECT_EQ(name, "11000001.img");
    // 100000000 does not fit in eight digits, so the name number 74565 is used again.
    tre.map_id = 100000000;
    make_split_map_file_name(with_tre, counter, name, number);
    EXPECT_EQ(name, "00074565.img");

    // A counter numbers the maps without a usable number, one after another.
    counter = 0x800123;
    make_split_map_file_name(text, counter, name, number);
    EXPECT_EQ(name, "08388899.img");
    EXPECT_EQ(number, 0x800123u);
    // This SRT map has the number 1234 of its own, so it takes nothing from the counter.
    make_split_map_file_name(srt, counter, name, number);  // has its own number
    EXPECT_EQ(name, "1234_srt.img");
    MapEntry srt_text = named_map(FILE_SRT, "SORT    ");
    make_split_map_file_name(srt_text, counter, name, number);
    // The counter went up twice, once for the text map and once for this SRT map, ending at
    // 0x800125.
    EXPECT_EQ(name, "8388900_srt.img");
    EXPECT_EQ(counter, 0x800125u);

    counter = 0;
    // Even with the counter at zero, where the name text is used, the text is sanitised.
    MapEntry hostile = named_map(FILE_MPC, "../x/..");
    make_split_map_file_name(hostile, counter, name, number);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(name.find(".."), std::string::npos);
}

// The four bounds are 24-bit fields in the TRE header; tre_bounds sign-extends them, and
// is_outside_mapset_area compares them with the default latitude range or, when it is set, the
// longitude-limited box.
TEST(SplitArea, FilterWithAndWithoutLimits)
{
    TreInfo tre;
    // 0x21 bytes so that the last field, at 0x1E..0x20, fits.
    tre.header = std::vector<uint8_t>(0x21, 0);
    // Takes raw unsigned 24-bit values, so negatives are passed as their 24-bit two's complement,
    // e.g. 0xC00000 for -0x400000.
    auto bounds = [&](uint32_t north, uint32_t east, uint32_t south, uint32_t west) {
        ByteSpan h(tre.header);
        h.put_u24(0x15, north);
        h.put_u24(0x18, east);
        h.put_u24(0x1B, south);
        h.put_u24(0x1E, west);
    };
    // task_options is shared by every test: it is cleared here for the default check and again at
    // the end, so later tests inherit no limits.
    clear_task_options(task_options);
    bounds(0x400000, 0x100, 0xC00000, 0xFFFF00);  // south -0x400000, west -0x100
    EXPECT_EQ(is_outside_mapset_area(tre), 0);
    // One unit north of 0x400000 is already outside.
    bounds(0x400001, 0x100, 0, 0);
    EXPECT_EQ(is_outside_mapset_area(tre), 1);
    // 0xBFFFFF reads as -0x400001, one unit south of the range.
    bounds(0x100, 0x100, 0xBFFFFF, 0);
    EXPECT_EQ(is_outside_mapset_area(tre), 1);
    // North and east turn negative only above 0x800000.
    bounds(0x800000, 0x800000, 0, 0);
    // A north of exactly 0x800000 stays positive, while a south or west of 0x800000 becomes
    // -0x800000.
    EXPECT_EQ(tre_bounds(tre).north, 0x800000);
    EXPECT_EQ(is_outside_mapset_area(tre), 1);
    bounds(0x800001, 0x800001, 0x800000, 0x800000);
    TreBounds b = tre_bounds(tre);
    EXPECT_EQ(b.north, -0x7FFFFF);
    EXPECT_EQ(b.east, -0x7FFFFF);
    EXPECT_EQ(b.south, -0x800000);
    EXPECT_EQ(b.west, -0x800000);

    // With the longitude limits only the four limits count, even where
    // they reach beyond 90 degrees.
    task_options.limit_longitude = 1;
    task_options.limit_south = -0x500000;
    task_options.limit_north = 0x500000;
    task_options.limit_east = 8318702;
    task_options.limit_west = -8318702;
    // Outside by default, but inside here because -0x400001 lies within limit_south.
    bounds(0x400001, 0x100, 0xBFFFFF, 0);
    EXPECT_EQ(is_outside_mapset_area(tre), 0);
    bounds(0x500001, 0x100, 0, 0);
    EXPECT_EQ(is_outside_mapset_area(tre), 1);
    bounds(0x100, 8318703, 0, 0);
    EXPECT_EQ(is_outside_mapset_area(tre), 1);
    // 0x1000000 - 8318703 encodes a west of -8318703, one unit beyond limit_west.
    bounds(0x100, 0x100, 0, 0x1000000 - 8318703);
    EXPECT_EQ(is_outside_mapset_area(tre), 1);
    bounds(0x100, 0x100, 0x1000000 - 0x500001, 0);
    EXPECT_EQ(is_outside_mapset_area(tre), 1);
    bounds(0x500000, 8318702, 0x1000000 - 0x500000, 0x1000000 - 8318702);
    EXPECT_EQ(is_outside_mapset_area(tre), 0);
    clear_task_options(task_options);
}

// ---------------------------------------------------------------- outline maps and bounds lists

class OutlineMaps : public SplitTest {
protected:
    // A container of one map whose TRE has the given levels.
    InputFile& map_with_levels(const std::string& levels, const std::string& name8 = "12345678",
                               uint32_t map_id = 12345678)
    {
        // The RGN and LBL subfiles sit beside the TRE so the container reads as a whole map named
        // name8.
        ImgBuilder b;
        TreSpec tre;
        tre.map_id = map_id;
        tre.levels = levels;
        b.add_subfile(name8, "TRE", tre_subfile(tre));
        b.add_subfile(name8, "RGN", common_header("RGN", 125));
        b.add_subfile(name8, "LBL", lbl_subfile());
        return add_built(b, "levels.img");
    }
};

TEST_F(OutlineMaps, LevelsCountedBackFromTheLast)
{
    // The TRE lists levels 4 down to 1 with 16 to 22 bits; the outline writes them in reverse,
    // from Level0=22 to Level3=16, and Zoom values keep the TRE level numbers 1 to 4.
    std::string levels =
        tre_level(4, 16, 1, true) + tre_level(3, 18, 1) + tre_level(2, 20, 1) + tre_level(1, 22, 1);
    map_with_levels(levels);
    task_options.split_empty = 1;
    // split() returns 1 on success; split_empty asks for outline maps plus one bounds list per
    // input.
    EXPECT_EQ(split(), 1);
    EXPECT_EQ(error_count, 0);
    EXPECT_EQ(outputs(), (std::set<std::string>{"12345678.mp", "levels.list"}));
    EXPECT_EQ(log, "Writing: 12345678.mp\n");
    // The map ID 12345678 appears both as hex I0BC614E and in decimal; the decimal line is the
    // live one because the name is decimal.
    EXPECT_EQ(output("12345678.mp"),
              "[IMG ID]\r\n;ID=I0BC614E\r\nID=12345678\r\nName=Map 12345678\r\n"
              ";LBLcoding=9\r\n;CodePage=1252\r\nPreprocess=N\r\nTreSize=1024\r\nTreMargin=0.0\r\n"
              "RgnLimit=5000\r\n;Transparent=Y\r\n"
              "Levels=4\r\nLevel0=22\r\nLevel1=20\r\nLevel2=18\r\nLevel3=16\r\n"
              "Zoom0=1\r\nZoom1=2\r\nZoom2=3\r\nZoom3=4\r\n[END-IMG ID]\r\n\r\n"
              "[POLYGON]\r\nType=0x4B\r\nData0=(46.9999838,7.9999995),(47.0490146,7.9999995),"
              "(47.0490146,8.0500174),(46.9999838,8.0500174)\r\n[END]\r\n\r\n"
              "[POI]\r\nType=0x28\r\nData0=(46.9999838,7.9999995)\r\nEndlevel=2\r\n[END]\r\n\r\n");
    // Each map takes three list lines: raw south,west to north,east, the same in degrees as a
    // comment, then a blank line.
    EXPECT_EQ(output("levels.list"),
              "12345678: 2190358,372827 to 2192643,375158\r\n"
              "# 12345678: 46.9999838,7.9999995 to 47.0490146,8.0500174\r\n\r\n");
}

TEST_F(OutlineMaps, IdentityLinesByNameAndCompiler)
{
    std::string levels = tre_level(1, 20, 1, true) + tre_level(0, 24, 1);
    // Clears the inputs and recreates the output directory so each call splits just one new map,
    // then returns the text between the first line end and "Name=", i.e. the two ID lines.
    auto identity = [&](const std::string& name8, const std::string& file) {
        free_input_file_list(inputs);
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        map_with_levels(levels, name8, 0x1234);
        EXPECT_EQ(split(), 1);
        std::string text = output(file);
        // Skips the "[IMG ID]" line.
        size_t start = text.find("\r\n") + 2;
        size_t end = text.find("Name=");
        return text.substr(start, end - start);
    };
    task_options.split_empty = 1;
    // A hex or text name makes the hex ID live; 0x1234 is 4660.
    EXPECT_EQ(identity("I0001234", "I0001234.mp"), "ID=I0001234\r\n;ID=4660\r\n");
    EXPECT_EQ(identity("ABC     ", "ABC.mp"), "ID=I0001234\r\n;ID=4660\r\n");
    // A decimal name makes its own decimal form live.
    EXPECT_EQ(identity("00004660", "00004660.mp"), ";ID=I0001234\r\nID=00004660\r\n");
    task_options.compiler_is_maptk = 1;
    // With compiler_is_maptk set, a text name gets the decimal ID live instead.
    EXPECT_EQ(identity("ABC     ", "ABC.mp"), ";ID=I0001234\r\nID=4660\r\n");
    // One level of its own: no end level on the point.
    EXPECT_EQ(output("ABC.mp").find("Endlevel"), std::string::npos);
    // Both TRE levels are declared, with Zoom values 0 and 1.
    EXPECT_NE(output("ABC.mp").find("Levels=2\r\nLevel0=24\r\nLevel1=20\r\nZoom0=0\r\nZoom1=1\r\n"),
              std::string::npos);
}

TEST_F(OutlineMaps, NoOutlineWithoutALevelOfItsOwn)
{
    // The only level is level 0, so there is no outline to write.
    map_with_levels(tre_level(0, 24, 1, true));
    task_options.split_empty = 1;
    EXPECT_EQ(split(), 1);
    // The map still has its line in the bounds list.
    EXPECT_EQ(outputs(), std::set<std::string>{"levels.list"});
    EXPECT_NE(output("levels.list").find("12345678: "), std::string::npos);
}

TEST_F(OutlineMaps, DeclaresOnlyTheLevelsItWrites)
{
    map_with_levels(tre_level(2, 20, 1) + tre_level(1, 22, 1) + tre_level(0, 24, 1));
    task_options.split_empty = 1;
    EXPECT_EQ(split(), 1);
    std::string text = output("12345678.mp");
    // The "[" right after Zoom2 shows that nothing more is declared after the three levels.
    EXPECT_NE(text.find("Levels=3\r\nLevel0=24\r\nLevel1=22\r\nLevel2=20\r\nZoom0=0\r\nZoom1=1\r\nZoom2=2\r\n["),
              std::string::npos);
}

TEST_F(OutlineMaps, RealMapsAgreeWithTheirTreBounds)
{
    for (const char* file : gmapsupp_files)
        add(data_path(file));
    // A lone TRE file rather than a container; it is read through single_subfile.
    add(data_path("mapsource/gmapi/CorpusWest.gmap/Product1/11000001/11000001.TRE"));
    task_options.split_empty = 1;
    task_options.verbose = 1;
    EXPECT_EQ(split(), 1) << log;
    EXPECT_EQ(error_count, 0);
    for (auto& input : inputs) {
        // Each input's list is named after its base name without the extension.
        std::string list = output(input->base_name.substr(0, input->base_name.rfind('.')) + ".list");
        auto check = [&](const TreInfo& tre, const char* name8) {
            TreBounds b = tre_bounds(tre);
            char line[128];
            // The list line for this map must match tre_bounds exactly, in south,west to
            // north,east order.
            snprintf(line, sizeof line, "%u: %d,%d to %d,%d\r\n", tre.map_id, b.south, b.west, b.north, b.east);
            EXPECT_NE(list.find(line), std::string::npos) << input->path << " " << line;
            // The outline takes the map's FAT name with the extension "mp", trimmed and sanitised.
            std::string name = make_subfile_file_name(name8, "mp ");
            std::string text = output(name);
            EXPECT_EQ(text.rfind("[IMG ID]\r\n", 0), 0u) << name;
            EXPECT_NE(text.find("[POLYGON]\r\nType=0x4B\r\n"), std::string::npos) << name;
        };
        size_t lines = 0;
        if (input->kind == FILE_IMG) {
            for (MapEntry* map : input->maps)
                if (map->tre_info) {
                    check(*map->tre_info, map->name);
                    ++lines;
                }
        } else {
            check(*input->single_subfile.tre_info, input->single_subfile.name);
            lines = 1;
        }
        // Three list lines per map with a TRE, so a stray or missing line fails the count.
        EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), static_cast<long>(3 * lines)) << input->path;
    }
    // The corpus's maps lie at 47.00-47.05 N, 8.00-8.10 E.
    EXPECT_EQ(output("west-1101-p1.list"),
              "11000001: 2190358,372827 to 2192643,375158\r\n"
              "# 11000001: 46.9999838,7.9999995 to 47.0490146,8.0500174\r\n\r\n"
              "11000002: 2190358,375157 to 2192643,377441\r\n"
              "# 11000002: 46.9999838,8.0499959 to 47.0490146,8.0990052\r\n\r\n");
}

// ---------------------------------------------------------------- hostile names

// A container whose FAT names try to leave the output directory.
ImgBuilder hostile_container()
{
    // Each name tries a different escape: "..", '/', control bytes, or a '/' inside the extension.
    ImgBuilder b;
    TreSpec tre;
    tre.map_id = 1;
    b.add_subfile("../../x", "TRE", tre_subfile(tre));
    b.add_subfile("../../x", "RGN", common_header("RGN", 125));
    b.add_subfile("a/b", "TYP", typ_subfile());
    b.add_subfile(std::string("\x01\n\x7f", 3), "TYP", typ_subfile(1252, 2));
    b.add_subfile("..", "T/P", typ_subfile(1252, 3));
    return b;
}

// Every file made lies in the output directory and nothing appeared beside it.
void expect_only_inside(const std::string& dir, const std::string& out, size_t made)
{
    size_t count = 0;
    // Iterating recursively means any subdirectory made under out is seen and fails the parent
    // check.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        EXPECT_EQ(entry.path().parent_path().string(), out);
        ++count;
    }
    EXPECT_EQ(count, made);
    // The scratch directory may hold only the input and out, so a climb of one level is caught.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "out" || name == "hostile.img") << name;
    }
    // "../../x" unsanitised would reach past dir and leave x.TRE there.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir).parent_path() / "x.TRE"));
}

TEST_F(SplitTest, HostileNamesStayInTheOutputDirectory)
{
    add_built(hostile_container(), "hostile.img");

    // All five subfiles are written as separate files.
    task_options.split_subfiles = 1;
    EXPECT_EQ(split(), 1) << log;
    expect_only_inside(dir.path(), out, 5);

    fresh_output();
    // Only two files are expected under typ_only.
    task_options.typ_only = 1;
    EXPECT_EQ(split(), 1) << log;
    expect_only_inside(dir.path(), out, 2);

    fresh_output();
    task_options.split_empty = 1;
    EXPECT_EQ(split(), 1) << log;
    expect_only_inside(dir.path(), out, 2);
    std::string list = output("hostile.list");
    // No list line may start with "..", even though a FAT name did.
    EXPECT_EQ(list.find("\n..") , std::string::npos);
    EXPECT_EQ(error_count, 0);
}

// ---------------------------------------------------------------- failures to write (every one counted)

TEST_F(SplitTest, OutlineAndListThatCannotBeCreatedCountErrors)
{
    add(data_path("gmapsupp/west-1101-p1.img"));
    // Folders in the way of the two outline maps and the list.
    for (const char* name : {"11000001.mp", "11000002.mp", "west-1101-p1.list"})
        std::filesystem::create_directory(out + "/" + name);
    task_options.split_empty = 1;
    EXPECT_EQ(split(), 0);
    EXPECT_EQ(error_count, 3);
    EXPECT_NE(log.find("Create output file error, file " + out + "/11000001.mp (Is a directory).\n"),
              std::string::npos);
    EXPECT_NE(log.find("Create output file error, file " + out + "/west-1101-p1.list (Is a directory).\n"),
              std::string::npos);
}

// Under a file-size limit every write fails part-way, as on a full disk:
// each output is counted, said not to be written, and none is left behind,
// whole or cut. The limited runs are twk processes: a forked copy of this
// one would inherit no worker threads.
static RunResult limited_twk(uint64_t limit, const std::vector<std::string>& args, const std::string& lang = "C")
{
    // Runs twk under the limit, handing back its output text and exit code.
    return run_with_file_size_limit(limit, [&](std::string& text) {
        RunResult run = run_twk(args, lang);
        text = run.output;
        return run.exit_code;
    });
}

TEST_F(SplitTest, OutlineAndListThatCannotBeWrittenCountErrors)
{
    RunResult run = limited_twk(16, {"-LicenseAcknowledge", "-k", "-o", out, data_path("gmapsupp/west-1101-p1.img")});
    // A failed write ends the run with exit code 4, and each of the three outputs is reported,
    // then removed.
    EXPECT_EQ(run.exit_code, 4) << run.output;
    for (const char* name : {"11000001.mp", "11000002.mp", "west-1101-p1.list"}) {
        EXPECT_NE(run.output.find("Write error, file " + out + "/" + name + " (File too large).\n"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("Output file " + out + "/" + name + " was not written.\n"), std::string::npos);
    }
    EXPECT_TRUE(outputs().empty());

    // Under this locale the message is translated while the system text in parentheses stays as it
    // is.
    run = limited_twk(16, {"-LicenseAcknowledge", "-k", "-o", out, data_path("gmapsupp/west-1101-p1.img")},
                      "pl_PL.UTF-8");
    EXPECT_NE(run.output.find("Błąd zapisu pliku " + out + "/11000001.mp (File too large).\n"), std::string::npos)
        << run.output;
}

// A write that fails is said once, naming the file with its extension, and
// ends the split.
TEST_F(SplitTest, AFailedWriteIsSaidOnce)
{
    struct Case {
        std::vector<std::string> options;
        std::string line;
    } cases[] = {
        {{"-s"}, "Write error, file 11000001.img (File too large).\n"},
        {{"-s", "-x"}, "Write error, file " + out + "/WEST1101.TYP (File too large).\n"},
        {{"-S", "-f", "1101"}, "Write error, file 11000001.img (File too large).\n"},
        {{"-g"}, "Write error, file " + out + "/00001101.SRT (File too large).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options.back());
        fresh_output();
        std::vector<std::string> args{"-LicenseAcknowledge"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-o", out, data_path("gmapsupp/west-1101-p1.img")});
        // 600 bytes is enough for a file to be opened and partly written before the limit stops
        // it.
        RunResult run = limited_twk(600, args);
        EXPECT_EQ(run.exit_code, 4);
        size_t at = run.output.find(c.line);
        ASSERT_NE(at, std::string::npos) << run.output;
        // Exactly one "Write error" appears, and it is the first one in the output.
        EXPECT_EQ(run.output.find("Write error", at + 1), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Write error"), at) << run.output;
    }
}

// An input cut after it was read is refused when the split opens it again,
// once, naming it, before a byte of it is copied.
TEST_F(SplitTest, AnInputCutAfterItsReadingIsRefusedOnceNamingIt)
{
    std::string copy = dir.file("cut.img");
    std::string whole = read_file(data_path("gmapsupp/west-1101-p1.img"));
    write_file(copy, whole);
    add(copy);
    // add has already read the whole file; halving it now makes the split's second open see the
    // change.
    std::filesystem::resize_file(copy, whole.size() / 2);
    task_options.split_subfiles = 1;
    EXPECT_EQ(split(), 0);
    EXPECT_EQ(log, "File " + copy + " changed while it was being worked on, nothing written.\n");
    // Refused before any copy, so the output directory stays empty.
    EXPECT_TRUE(std::filesystem::is_empty(task_options.output_path)) << log;
}

TEST_F(SplitTest, SplitThatRunsOutOfSpaceLeavesNoPartialFiles)
{
    for (const char* command : {"-s", "-g"}) {
        SCOPED_TRACE(command);
        fresh_output();
        std::vector<std::string> args{"-LicenseAcknowledge", command, "-o", out, data_path("gmapsupp/west-1101-p1.img")};
        // A run with room records every output, as the reference for the limited run.
        RunResult full = run_twk(args);
        ASSERT_EQ(full.exit_code, 0) << full.output;
        std::map<std::string, std::string> whole;
        for (const std::string& name : outputs())
            whole[name] = output(name);
        fresh_output();
        RunResult run = limited_twk(600, args);
        EXPECT_EQ(run.exit_code, 4) << run.output;
        EXPECT_NE(run.output.find(" was not written.\n"), std::string::npos) << run.output;
        // What is there is exactly what a run with room writes; nothing else.
        for (const std::string& name : outputs()) {
            ASSERT_TRUE(whole.count(name)) << name;
            EXPECT_EQ(output(name), whole[name]) << name;
        }
        // Fewer files than the full run, so the limit did stop the split part-way.
        EXPECT_LT(outputs().size(), whole.size());
    }
}

TEST_F(SplitTest, MkgmapCompilesAnOutlineMap)
{
    if (!have_mkgmap())
        GTEST_SKIP() << "mkgmap is not installed";
    add(data_path("gmapsupp/west-1101-p1.img"));
    task_options.split_empty = 1;
    ASSERT_EQ(split(), 1);
    ScratchDir compiled;
    // Compiles the outline with an external tool, then reads the result back to check the map ID,
    // levels and bounds.
    RunResult run = run_program("mkgmap", {"--output-dir=" + compiled.path(), out + "/11000001.mp"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find("SEVERE"), std::string::npos) << run.output;
    InputList back;
    InputFile& map = add_input_file(back, compiled.file("11000001.img"));
    ASSERT_EQ(read_input_file(map), 1) << take_log();
    ASSERT_EQ(map.map_count, 1u);
    ASSERT_NE(map.maps[0]->tre_info, nullptr);
    EXPECT_EQ(map.maps[0]->tre_info->map_id, 11000001u);
    // Four levels of 24, 22, 20 and 18 bits, the last one inherited.
    const TreInfo& tre = *map.maps[0]->tre_info;
    // 16 bytes are four level entries of four bytes each; byte 1 of the first entry and byte 13 of
    // the last hold their bit counts, 18 and 24.
    ASSERT_EQ(tre.levels_size, 16u);
    EXPECT_EQ(tre.levels[1], 18);
    EXPECT_EQ(tre.levels[13], 24);
    TreBounds b = tre_bounds(tre);
    const MapEntry* source = nullptr;
    for (const MapEntry* m : inputs[0]->maps)
        if (m->map_number == 11000001)
            source = m;
    ASSERT_TRUE(source && source->tre_info);
    TreBounds a = tre_bounds(*source->tre_info);
    // The compiled bounds must stay within 2 units of the source TRE's south and north.
    EXPECT_NEAR(b.south, a.south, 2);
    EXPECT_NEAR(b.north, a.north, 2);
    free_input_file_list(back);
}
