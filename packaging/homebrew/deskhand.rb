# The macos build of the suite for Homebrew: the seven programs and capture,
# their man pages and the host's guide, built from a source tarball of this
# tree against Homebrew's ICU (linked statically, so only the build needs
# it). The Apple CI (.github/workflows/macos.yml) points url and sha256 at a
# tarball of the commit it checks out; a release sets them to its own.
class Deskhand < Formula
  desc "Observe and operate other applications' controls from a host program"
  homepage "https://github.com/deskhand/deskhand"
  url "https://github.com/deskhand/deskhand/archive/refs/tags/v0.1.0.tar.gz"
  sha256 "0000000000000000000000000000000000000000000000000000000000000000"
  license "MIT"

  depends_on "cmake" => :build
  depends_on "icu4c@77" => :build
  depends_on "ninja" => :build
  depends_on "nlohmann-json" => :build
  depends_on :macos

  # What is installed, file by file; make test compares these lists with
  # what "make install" installs (tests/install/check_install.sh).
  PROGRAMS = %w[uitree barlister fieldwright strokecaster pagereader handwatch tapwatch capture].freeze
  DOCS = %w[docs/host.md].freeze

  def install
    # No unit tests (they need GoogleTest) and no ccache: Homebrew's sandbox
    # lets the build write only its own directories.
    system "cmake", "-S", ".", "-B", "build", "-G", "Ninja",
                    "-DDESKHAND_PLATFORM=macos",
                    "-DDESKHAND_ICU_ROOT=#{Formula["icu4c@77"].opt_prefix}",
                    "-DDESKHAND_USE_CCACHE=OFF",
                    "-DBUILD_TESTING=OFF",
                    *std_cmake_args
    system "cmake", "--build", "build"
    bin.install PROGRAMS.map { |p| "build/bin/#{p}" }
    man1.install PROGRAMS.map { |p| "man/#{p}.1" }
    doc.install DOCS
  end

  test do
    # Only what needs no permission: malformed requests answered in JSON
    # with their documented statuses, and capture's usage error.
    assert_equal '{"ok":false,"reason":"unknown_command"}', shell_output("#{bin}/barlister frobnicate").chomp
    assert_equal '{"ok":false,"reason":"unknown_command"}', shell_output("#{bin}/strokecaster frobnicate").chomp
    assert_equal '{"ok":false,"error":"unknown_cmd"}', shell_output("#{bin}/fieldwright frobnicate", 1).chomp
    assert_match "usage: capture", shell_output("#{bin}/capture --frobnicate 2>&1", 2)
    assert_equal "barlister (deskhand) #{version}", shell_output("#{bin}/barlister --version").chomp
    PROGRAMS.each do |p|
      assert_predicate bin/p, :executable?
      assert_path_exists man1/"#{p}.1"
    end
  end
end
