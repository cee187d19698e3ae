// An opened Word package: every part in memory, the main part as an editable tree.
#pragma once

#include "opc/package.h"
#include "util/zip.h"

#include <pugixml.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::docx_io {

using opc::normal_part_path;

enum class PackageErrorKind { NotZip, Damaged, MissingMain, Xml, Io, TooLarge, Changed };

// Failure to open a package. Saving raises the file-system or archive failure unchanged.
class PackageError : public std::runtime_error {
 public:
  PackageError(PackageErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  PackageErrorKind kind() const { return kind_; }

 private:
  PackageErrorKind kind_;
};

// Failure while writing a package (the package layer's).
using SaveError = opc::SaveError;

// The usual names of the main part and its relationships; a package's own are those
// its package relationships name (Document::main_part).
inline constexpr const char* MAIN_PART = "word/document.xml";
inline constexpr const char* MAIN_RELS = "word/_rels/document.xml.rels";
using opc::CONTENT_TYPES;
inline constexpr const char* REL_HYPERLINK =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr const char* REL_IMAGE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

class Document {
 public:
  // Reads the whole package. Throws PackageError.
  explicit Document(const std::string& path);
  // Reads only the main part (and its relationships): enough to judge a picked file or
  // read a source without inflating pictures, which `part` reads when asked from the file
  // as it was opened (it stays open while the Document lives). Its tree
  // leaves out table and cell layout properties (w:tblPr, w:tblGrid, w:tcPr), and with
  // `text_only` run properties too (w:rPr: what reads text, links and pictures alone needs
  // no formatting). Such a Document must not be saved.
  struct MainOnly {
    bool text_only = false;
  };
  Document(const std::string& path, MainOnly);
  // Stops being the image source when it goes.
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The main part as `save` writes it; the Document is not changed.
  std::string to_xml_bytes() const;
  // The same text handed to `sink` in pieces of about 64 KB.
  void write_main_part(const std::function<void(std::string_view)>& sink) const;
  // Relinks carried-in links and pictures, then writes the package through a temporary
  // file beside it and one rename (fs::atomic_replace). On failure no temporary file remains and an existing output is
  // untouched; throws SaveError, or zip::ZipError (Changed) when the file a carried picture
  // is read from is no longer the version it was captured from.
  void save(const std::string& out_path);
  // A part's bytes, or nullptr when there is no such part (or it cannot be read).
  const std::string* part(const std::string& name) const;
  // A package opened MainOnly whose file was modified, replaced or removed since it was
  // opened (what was read still comes from one version of it). Always false otherwise.
  bool changed() const;
  // The folder of the main part, with its slash ("word/"): its relationship targets are
  // relative to it.
  std::string main_dir() const;
  // A part's Deflate stream as the package stores it (nullptr when it is stored
  // otherwise or not there). Copying it to another package costs no compression. It is not
  // checked here (zip::intact does), and a package opened MainOnly leaves it in the file
  // (zip::Reader::waiting).
  const zip::Stored* stored_part(const std::string& name) const;
  // Replaces (or adds, at the end) a part. Parts change only through the Document, so a
  // part that was never replaced is saved as the bytes the package stored.
  void set_part(const std::string& name, std::string bytes);
  // Adds a relationship to the main part's relationships; returns its id ("rId7").
  std::string add_rel(const std::string& reltype, const std::string& target, bool external = false);
  // Adds a Default entry to [Content_Types].xml for `ext` (lower case, no dot) when none exists.
  void ensure_content_type(const std::string& ext);

  // Rich-content operations (defined with the rich content transfer).
  // New external hyperlink relationship to `url`; returns its id.
  std::string add_hyperlink(const std::string& url);
  // New picture part "media/qvimg<n>.<ext>" beside the main part ("word/media/..."), with
  // its content type; returns the relationship id.
  std::string add_image(const std::string& data, const std::string& ext);
  // The same for a picture held as another package stores it; it is written as those bytes.
  std::string add_image(const zip::Stored& stored, const std::string& ext);
  // Declares v, o and w10 on the written root (copied VML pictures need them).
  void ensure_vml_namespaces();
  // "_qvurl" markers -> external hyperlink relationships (called by save).
  void relink_stashed_links();
  // "_qvimg" markers -> picture parts and relationships (called by save, after the links).
  void relink_stashed_images();

  const std::string& path() const { return path_; }
  // The office document the package relationships name ("word/document.xml" as a rule).
  const std::string& main_part() const { return main_part_; }
  // All entry names, central-directory order (parts added since opening at the end).
  const std::vector<std::string>& part_names() const { return names_; }

  // The main tree, which readers and writers work on; the Document owns it.
  pugi::xml_node root;
  pugi::xml_node body;
  std::map<std::string, std::string> rels;  // id -> target, as opened

 private:
  std::string path_;
  std::string main_part_ = MAIN_PART;
  std::string main_rels_ = MAIN_RELS;  // the main part's relationships
  // Every entry but the main part (a carried picture only once the package is saved and
  // opened again). Read through `part`; change through `set_part`.
  std::map<std::string, std::string> parts_;
  std::vector<std::string> names_;
  std::string doc_raw_;  // the main part as read; the parsed tree lives in it
  pugi::xml_document xml_;
  std::string orig_root_attrs_;

  void open(bool main_only);
  void load(std::vector<qv::zip::Entry>& entries);
  void add_root_declarations(std::string& first_piece) const;
  // Writes the relationships that add_rel collected into their part.
  void flush_rels() const;
  std::string new_image_name(const std::string& ext) const;
  bool main_only_ = false;
  bool text_only_ = false;
  // Parts a MainOnly package read on demand (nullopt: not there).
  mutable std::map<std::string, std::optional<std::string>> on_demand_;
  std::unique_ptr<qv::zip::Reader> reader_;  // MainOnly: the file as opened
  mutable bool changed_ = false;
  // The stored Deflate streams of the parts not replaced since opening, and of carried pictures.
  mutable std::map<std::string, zip::Stored> stored_;
  // The relationships part as a tree while links and pictures are added (its ids in a
  // set), written into `parts` once, when the part is read or the package saved.
  pugi::xml_document rels_doc_;
  pugi::xml_node rels_root_;
  std::set<std::string> rel_ids_;
  int rel_next_ = 1;
  mutable bool rels_dirty_ = false;
};

}  // namespace qv::docx_io
