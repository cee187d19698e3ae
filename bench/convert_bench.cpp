// Whole conversions of large forms, against the floor of the same run: the work no
// converter can avoid (read the source's main part, read the target's, write and
// compress a main part of the output's size, copy every other entry as it is stored).
#include "chambers/chambers.h"
#include "chambers/layout.h"
#include "convert/detect.h"
#include "convert/driver.h"
#include "docx_io/element.h"
#include "docx_io/package.h"
#include "docx_io/rich.h"
#include "docx_io/settings.h"
#include "docx_io/text.h"
#include "util/zip.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>

namespace {

namespace stdfs = std::filesystem;
using qv::docx_io::Node;

std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

std::string work_dir() {
  static std::string d = [] {
    auto p = stdfs::temp_directory_path() / "quorvane_bench_convert";
    stdfs::create_directories(p);
    return p.string();
  }();
  return d;
}

qv::model::Model read_any(qv::docx_io::Document& doc) {
  auto fmt = qv::convert::detect_format(doc);
  return fmt == "chambers" ? qv::chambers::read(doc) : qv::convert::l500_read(doc);
}

template <typename T>
void grow(std::vector<T>& v, size_t n) {
  if (v.empty()) return;
  size_t base = v.size();
  for (size_t i = 0; v.size() < n; ++i) v.push_back(v[i % base]);
}

// A Chambers form with `pub` publishable and `conf` confidential matter blocks, each its
// own table as in the real form: the last block of each kind is copied and renumbered.
void add_matter_blocks(qv::docx_io::Document& doc, size_t pub, size_t conf) {
  std::vector<Node> pubs, confs;
  for (Node tbl : qv::docx_io::iter_tables(doc.body)) {
    auto rows = qv::docx_io::table_rows(tbl);
    if (rows.empty()) continue;
    if (auto h = qv::chambers::matter_heading(qv::chambers::first_cell_text(rows[0])))
      (h->section == qv::chambers::Section::Pub ? pubs : confs).push_back(tbl);
  }
  auto extend = [](std::vector<Node>& blocks, size_t want, const char* kind) {
    while (!blocks.empty() && blocks.size() < want) {
      Node last = blocks.back();
      Node copy = qv::docx_io::clone_after(last.parent(), last);
      // keep Word's rule that tables are separated by a paragraph
      last.parent().insert_child_after("w:p", last);
      Node cell = qv::docx_io::row_cells(qv::docx_io::table_rows(copy)[0])[0];
      qv::docx_io::set_cell_text(cell, std::string(kind) + " Matter " + std::to_string(blocks.size() + 1));
      blocks.push_back(copy);
    }
  };
  extend(pubs, pub, "Publishable");
  extend(confs, conf, "Confidential");
}

// A paragraph showing the stashed picture "qvbench", as a carried answer holds it.
constexpr char kPictureParagraph[] =
    "<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
    "<wp:extent cx=\"2286000\" cy=\"1143000\"/><wp:docPr id=\"1\" name=\"Picture 1\"/>"
    "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
    "<pic:nvPicPr><pic:cNvPr id=\"1\" name=\"chart.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
    "<pic:blipFill><a:blip _qvimg=\"qvbench\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
    "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"2286000\" cy=\"1143000\"/></a:xfrm>"
    "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>"
    "</wp:inline></w:drawing></w:r></w:p>";

// Every tenth matter's description gets a picture of its own.
void add_pictures(std::vector<qv::model::Matter>& matters) {
  qv::docx_io::settings().img_stash["qvbench"] = {std::string("\x89PNG\r\n\x1a\n", 8), "png"};
  for (size_t i = 0; i < matters.size(); i += 10) {
    auto& m = matters[i];
    qv::model::RichText rich;
    if (qv::model::has_rich(m.description_rich)) {
      rich.holder = m.description_rich->holder;
      rich.paragraphs = m.description_rich->paragraphs;
    } else {
      rich.paragraphs.push_back(rich.holder->append_copy(qv::docx_io::make_paragraph(m.description)));
    }
    rich.holder->append_buffer(kPictureParagraph, sizeof kPictureParagraph - 1);
    rich.paragraphs.push_back(rich.holder->last_child());
    m.description_rich = std::move(rich);
  }
}

// Every carried picture of the package at `path` becomes `size` bytes that do not
// compress (as photographs and scans do).
void enlarge_pictures(const std::string& path, size_t size, unsigned seed) {
  auto entries = qv::zip::read_all(path);
  std::mt19937 rng(seed);
  for (auto& e : entries) {
    if (e.name.rfind("word/media/qvimg", 0) != 0) continue;
    std::string img("\x89PNG\r\n\x1a\n", 8);
    img.resize(size);
    for (size_t i = 8; i < size; ++i) img[i] = static_cast<char>(rng());
    e.data = std::move(img);
  }
  std::vector<const qv::zip::Entry*> ptrs;
  for (auto& e : entries) ptrs.push_back(&e);
  qv::zip::write_all(path, ptrs);
}

// A filled form of `filled`'s format scaled to 20·k + 20·k matters, 40·k lawyers and
// 30·k clients, written through our own writer into `blank` (a Chambers blank first
// gets a matter block for every matter). Matter descriptions carry pictures of 256 KB
// each: every tenth matter one, and the sample's own with every copy of its matter.
std::string scaled_source(const std::string& filled, const std::string& blank, int k) {
  std::string out = work_dir() + "/" + stdfs::path(filled).stem().string() + "_x" + std::to_string(k) + ".docx";
  if (stdfs::exists(out)) return out;
  qv::docx_io::Document src(filled);
  auto m = read_any(src);
  grow(m.matters_publishable, 20 * k);
  grow(m.matters_confidential, 20 * k);
  auto& l = m.lawyers;
  grow(l.leading_individuals, 20 * k);
  grow(l.next_gen, 10 * k);
  grow(l.rising_stars, 10 * k);
  grow(m.clients.publishable, 15 * k);
  grow(m.clients.confidential, 15 * k);
  add_pictures(m.matters_publishable);
  add_pictures(m.matters_confidential);
  qv::docx_io::Document tgt(blank);
  auto fmt = qv::convert::detect_format(tgt).value_or("");
  if (fmt == "chambers") add_matter_blocks(tgt, 20 * k, 20 * k);
  std::vector<std::string> report;
  qv::convert::write_target(tgt, fmt, m, report);
  tgt.save(out);
  enlarge_pictures(out, 256 << 10, static_cast<unsigned>(k));
  return out;
}

struct Direction {
  const char* name;
  const char* filled;
  const char* filled_blank;
  const char* target;
};

const Direction kDirections[] = {
    {"chambers_carry_forward", "chambers_filled.docx", "chambers_blank.docx", "chambers_blank.docx"},
    {"chambers_to_legal500", "chambers_filled.docx", "chambers_blank.docx", "legal500_blank.docx"},
    {"legal500_to_chambers", "legal500_filled.docx", "legal500_blank.docx", "chambers_blank.docx"},
    {"legal500_carry_forward", "legal500_filled.docx", "legal500_blank.docx", "legal500_blank.docx"},
};

bool available(const Direction& d) {
  return stdfs::exists(sample(d.filled)) && stdfs::exists(sample(d.filled_blank)) && stdfs::exists(sample(d.target));
}

auto no_answers = [](const std::vector<const qv::model::Person*>& p) {
  return std::optional<std::vector<std::string>>(std::vector<std::string>(p.size(), ""));
};

std::string source_of(const Direction& d, int k) { return scaled_source(sample(d.filled), sample(d.filled_blank), k); }

void BM_Convert(benchmark::State& state, Direction d) {
  if (!available(d)) {
    state.SkipWithError("samples missing");
    return;
  }
  int k = static_cast<int>(state.range(0));
  auto src = source_of(d, k);
  auto out = work_dir() + "/out_" + d.name + ".docx";
  for (auto _ : state) qv::convert::convert(src, sample(d.target), out, no_answers, no_answers);
  state.counters["matters"] = 40.0 * k;
}

// The package a conversion writes, made once: the floor writes a main part of its size.
std::string converted(const Direction& d, int k) {
  auto out = work_dir() + "/made_" + d.name + "_x" + std::to_string(k) + ".docx";
  if (!stdfs::exists(out)) qv::convert::convert(source_of(d, k), sample(d.target), out, no_answers, no_answers);
  return out;
}

// ---- the floor, with the libraries alone

struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

Zip open_zip(const std::string& path) {
  int err = 0;
  Zip z(zip_open(path.c_str(), ZIP_RDONLY, &err));
  if (!z) throw std::runtime_error("cannot open " + path);
  return z;
}

std::string inflate_entry(zip_t* z, const char* name) {
  zip_stat_t st;
  if (zip_stat(z, name, 0, &st) != 0) throw std::runtime_error(std::string("no ") + name);
  std::string data(st.size, '\0');
  zip_file_t* f = zip_fopen(z, name, 0);
  if (!f || zip_fread(f, data.data(), st.size) != static_cast<zip_int64_t>(st.size)) throw std::runtime_error(name);
  zip_fclose(f);
  return data;
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Raw Deflate at level 6 of `text`, with its CRC-32.
struct Deflated {
  std::string data;
  uint32_t crc = 0;
  uint64_t size = 0;
};
Deflated deflate6(const std::string& text) {
  Deflated d;
  d.size = text.size();
  d.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  d.data.resize(deflateBound(&z, static_cast<uLong>(text.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(d.data.data());
  z.avail_out = static_cast<uInt>(d.data.size());
  deflate(&z, Z_FINISH);
  d.data.resize(z.total_out);
  deflateEnd(&z);
  return d;
}

zip_int64_t deflated_cb(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<std::pair<const Deflated*, size_t>*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN: s->second = 0; return 0;
    case ZIP_SOURCE_READ: {
      size_t n = std::min<size_t>(len, s->first->data.size() - s->second);
      std::memcpy(data, s->first->data.data() + s->second, n);
      s->second += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
      st->size = s->first->size;
      st->comp_size = s->first->data.size();
      st->comp_method = ZIP_CM_DEFLATE;
      st->crc = s->first->crc;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: return 0;
  }
}

// Reads the source's and the target's main parts, writes `written` (the output's main
// tree) compressed at level 6, and copies the target's other entries and `pictures` of the
// source's pictures as they are stored.
void floor_once(const std::string& src, const std::string& tgt, const pugi::xml_document& written, size_t pictures,
                const std::string& out) {
  Zip s = open_zip(src);
  std::string sdoc = inflate_entry(s.get(), "word/document.xml");
  pugi::xml_document sx;
  sx.load_buffer_inplace(sdoc.data(), sdoc.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  Zip t = open_zip(tgt);
  std::string tdoc = inflate_entry(t.get(), "word/document.xml");
  pugi::xml_document tx;
  tx.load_buffer_inplace(tdoc.data(), tdoc.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  StringWriter w;
  written.save(w, "", pugi::format_raw);
  Deflated main = deflate6(w.out);

  int err = 0;
  Zip o(zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err));
  auto copy_all = [&](zip_t* from, bool pictures_only) {
    zip_int64_t n = zip_get_num_entries(from, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      std::string name = zip_get_name(from, static_cast<zip_uint64_t>(i), 0);
      if (name == "word/document.xml" || (pictures_only && name.rfind("word/media/", 0) != 0)) continue;
      if (pictures_only && pictures-- == 0) break;
      zip_source_t* z = zip_source_zip(o.get(), from, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED, 0, 0);
      zip_file_add(o.get(), name.c_str(), z, ZIP_FL_ENC_UTF_8);
    }
  };
  std::pair<const Deflated*, size_t> state{&main, 0};
  zip_file_add(o.get(), "word/document.xml", zip_source_function(o.get(), deflated_cb, &state), ZIP_FL_ENC_UTF_8);
  copy_all(t.get(), false);
  copy_all(s.get(), true);
  if (zip_close(o.get()) != 0) throw std::runtime_error("cannot write " + out);
  o.release();
}

void BM_Floor(benchmark::State& state, Direction d) {
  if (!available(d)) {
    state.SkipWithError("samples missing");
    return;
  }
  int k = static_cast<int>(state.range(0));
  auto src = source_of(d, k);
  std::string text;
  {
    Zip made = open_zip(converted(d, k));
    text = inflate_entry(made.get(), "word/document.xml");
  }
  pugi::xml_document written;
  written.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  // as many of the source's pictures as the conversion carries
  size_t pictures = 0;
  for (const auto& e : qv::zip::read_all(converted(d, k)))
    if (e.name.rfind("word/media/qvimg", 0) == 0) ++pictures;
  auto out = work_dir() + "/floor_" + d.name + ".docx";
  for (auto _ : state) floor_once(src, sample(d.target), written, pictures, out);
}

// A scaled source with two more pictures: about 5 MB at scale 1.
std::string picked_package(const Direction& d, int k) {
  auto out = work_dir() + "/picked_x" + std::to_string(k) + ".docx";
  if (stdfs::exists(out)) return out;
  auto entries = qv::zip::read_all(source_of(d, k));
  std::mt19937 rng(7);
  for (int i = 0; i < 2; ++i) {
    std::string img(3 << 19, '\0');
    for (auto& c : img) c = static_cast<char>(rng());
    entries.push_back({"word/media/photo" + std::to_string(i) + ".png", std::move(img)});
  }
  std::vector<const qv::zip::Entry*> ptrs;
  for (auto& e : entries) ptrs.push_back(&e);
  qv::zip::write_all(out, ptrs);
  return out;
}

void BM_DetectPicked(benchmark::State& state) {
  Direction d = kDirections[3];
  if (!available(d)) {
    state.SkipWithError("samples missing");
    return;
  }
  auto src = picked_package(d, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qv::convert::detect_format_path(src));
  state.counters["MB"] = static_cast<double>(stdfs::file_size(src)) / 1e6;
}
BENCHMARK(BM_DetectPicked)->Arg(1)->Unit(benchmark::kMillisecond);

int register_all = [] {
  for (const auto& d : kDirections) {
    benchmark::RegisterBenchmark((std::string("BM_Convert/") + d.name).c_str(), BM_Convert, d)
        ->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark((std::string("BM_Floor/") + d.name).c_str(), BM_Floor, d)
        ->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  return 0;
}();

}  // namespace
