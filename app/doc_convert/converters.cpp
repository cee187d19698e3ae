// The converter order per platform and LibreOffice, which every platform has as a last resort.
#include "doc_convert/detail.h"
#include "util/fs.h"

#include <cstdio>
#include <filesystem>
#include <random>

namespace qv::doc_convert::detail {

namespace stdfs = std::filesystem;

namespace {

// A fresh folder for one LibreOffice run, inside the process's private folder: its own
// profile, so it neither hands the job to an office the user has open nor collides with a
// parallel run, and its own output folder, so a stale file of the same name is never taken
// for the result.
std::optional<stdfs::path> make_work_dir() {
  std::error_code ec;
  stdfs::path base;
  try {
    base = u8path(fs::private_dir("office"));
  } catch (const fs::FsError&) {
    return std::nullopt;
  }
  std::random_device rd;
  for (int i = 0; i < 16; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "lo_%08x%08x", rd(), rd());
    auto dir = base / name;
    if (stdfs::create_directory(dir, ec) && !ec) return dir;
  }
  return std::nullopt;
}

bool move_onto(const stdfs::path& from, const std::string& to) {
  std::error_code ec;
  stdfs::rename(from, u8path(to), ec);
  if (!ec) return true;
  // Another volume: copy, then drop the original.
  ec.clear();
  stdfs::copy_file(from, u8path(to), stdfs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  stdfs::remove(from, ec);
  return true;
}

}  // namespace

bool run(const std::vector<std::string>& args, milliseconds timeout, const Env& extra_env) {
  ProcessResult r = run_process(args, timeout, extra_env);
  return r.started && !r.timed_out && r.exit_status == 0;
}

bool soffice_with(const std::vector<std::string>& programs, const std::string& source, const std::string& output) {
  auto work = make_work_dir();
  if (!work) return false;
  const stdfs::path out_dir = *work / "out";
  const stdfs::path expected = out_dir / (u8path(source).stem().u8string() + u8".docx");
  bool moved = false;
  bool ran = false;
  int attempt = 0;
  for (const auto& program : programs) {
    const stdfs::path profile = *work / ("profile" + std::to_string(++attempt));
    std::vector<std::string> args = {program,
                                     "-env:UserInstallation=" + file_url(u8string(profile)),
                                     "--headless",
                                     "--convert-to",
                                     "docx",
                                     "--outdir",
                                     u8string(out_dir),
                                     source};
    set_program("LibreOffice");
    ProcessResult r = run_process(args, milliseconds(120'000));
    std::error_code ec;
    if (r.started && !r.timed_out && r.exit_status == 0 && stdfs::exists(expected, ec)) {
      moved = move_onto(expected, output);
      break;
    }
    if (r.timed_out) {
      // A hung office is not tried again under another name: the time is spent.
      if (r.started) note(timeout_sentence("LibreOffice"));
      ran = false;
      break;
    }
    ran = ran || r.started;
  }
  // LibreOffice ran but made nothing: the file is the problem, not a missing converter.
  if (!moved && ran && !conversion_stopped())
    note("LibreOffice could not convert this file — it may be damaged or not really a Word document.");
  std::error_code ec;
  stdfs::remove_all(*work, ec);
  return moved;
}

bool soffice(const std::string& source, const std::string& output) {
#ifdef __APPLE__
  return soffice_with({"soffice", "libreoffice", "/Applications/LibreOffice.app/Contents/MacOS/soffice"}, source,
                      output);
#else
  return soffice_with({"soffice", "libreoffice"}, source, output);
#endif
}

std::vector<Converter> platform_converters() {
#if defined(_WIN32)
  return {word_windows, soffice};
#elif defined(__APPLE__)
  return {word_mac, textutil_mac, soffice};
#else
  return {soffice};
#endif
}

}  // namespace qv::doc_convert::detail
