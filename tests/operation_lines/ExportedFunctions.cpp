/*
 * Loads a whole ELF file into memory, chooses the 32-bit or 64-bit structure layouts from its
 * class byte, and walks the section headers to each dynamic symbol table to collect the names of
 * global functions defined there. Headers, sections and symbols are all copied out through one
 * bounds-checked reader, so a truncated table ends in an exception rather than a read past the
 * buffer.
 */
#include "ExportedFunctions.h"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace operation_lines {
namespace {

template <typename T> T At(const std::string& image, std::size_t offset) {
    // The first test keeps the subtraction from wrapping; adding sizeof(T) to a huge offset from
    // the file could overflow instead.
    if (offset > image.size() || image.size() - offset < sizeof(T)) {
        throw std::runtime_error("the ELF file ends inside one of its tables");
    }
    T value;
    // Copied rather than cast, because the offset need not be aligned for T.
    std::memcpy(&value, image.data() + offset, sizeof(T));
    return value;
}

template <typename Ehdr, typename Shdr, typename Sym, typename Info>
std::vector<std::string> Functions(const std::string& image, Info symbolInfo) {
    const auto header = At<Ehdr>(image, 0);
    auto section = [&](std::size_t index) {
        return At<Shdr>(image, header.e_shoff + index * header.e_shentsize);
    };
    std::vector<std::string> names;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM) {
            continue;
        }
        const Shdr strings = section(symbols.sh_link);
        for (std::size_t offset = 0; offset + sizeof(Sym) <= symbols.sh_size;
             offset += sizeof(Sym)) {
            const auto symbol = At<Sym>(image, symbols.sh_offset + offset);
            // The low four bits are the type and the high four the binding: 0x12 gives STT_FUNC
            // (2) and STB_GLOBAL (1).
            const auto [type, binding] = symbolInfo(symbol.st_info);
            if (type != STT_FUNC || binding != STB_GLOBAL || symbol.st_shndx == SHN_UNDEF) {
                continue;
            }
            const std::size_t name = strings.sh_offset + symbol.st_name;
            if (name >= image.size()) {
                throw std::runtime_error("a symbol's name lies outside the ELF file");
            }
            names.emplace_back(image.c_str() + name);
        }
    }
    return names;
}

} // namespace

std::vector<std::string> ExportedFunctions(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that cannot be opened gives an empty image and ends here too. The size test also
    // covers the EI_CLASS byte read below.
    if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) {
        throw std::runtime_error(path + " is not an ELF file");
    }
    if (image[EI_CLASS] == ELFCLASS64) {
        return Functions<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(image, [](unsigned char info) {
            return std::pair<int, int>(ELF64_ST_TYPE(info), ELF64_ST_BIND(info));
        });
    }
    return Functions<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(image, [](unsigned char info) {
        return std::pair<int, int>(ELF32_ST_TYPE(info), ELF32_ST_BIND(info));
    });
}

} // namespace operation_lines
