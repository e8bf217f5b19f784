#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into OUT:
#   OUT/gif   small GIFs written byte by byte here, plus the real corpus
#             (CORPUS, default the repository's tests/data/corpus)
#   OUT/text  the same GIFs behind a text file, in create_text_fuzz's layout:
#             two length bytes (least significant first), the text, the GIF
#   OUT/keys  terminal input for key_parser_fuzz: a timeout byte, then keys,
#             escape sequences, cursor reports and UTF-8
#   OUT/safe  bytes for safe_text_fuzz: a piece size, then text with escape
#             sequences, C1 controls and broken UTF-8
#   OUT/names command lines for names_fuzz, arguments cut by zero bytes
#   OUT/xmp   XMP packets for xmp_properties_fuzz: a piece size, then the
#             packet's text
#   OUT/records JSON Lines records for set_from_fuzz, with escapes, base64
#             and lines that are no record
# Usage: make_seeds.sh OUT [CORPUS]
set -euo pipefail

out=$1
here=$(cd "$(dirname "$0")" && pwd)
corpus=${2:-$here/../../tests/data/corpus}
rm -rf "$out"
mkdir -p "$out/gif" "$out/text" "$out/keys" "$out/safe" "$out/names" "$out/xmp" \
  "$out/records"

# seed NAME BYTES...: one file from printf escapes.
seed() {
  local name=$1
  shift
  printf '%b' "$@" >"$out/gif/$name"
}
# repeat COUNT ESCAPE: the escape COUNT times, for printf.
repeat() {
  local i s=''
  for ((i = 0; i < $1; i++)); do s+=$2; done
  printf '%s' "$s"
}

header87='GIF87a\x01\x00\x01\x00\x00\x00\x00'
header89='GIF89a\x01\x00\x01\x00\x00\x00\x00'
# A two-entry global colour table behind its flag.
header89_table='GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff'
image='\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00'
comment='\x21\xfe\x02hi\x00'
gce='\x21\xf9\x04\x01\x00\x00\x00\x00'
netscape='\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00'
plaintext='\x21\x01\x0c\x00\x00\x00\x00\x01\x00\x01\x00\x01\x01\x00\x00\x02ab\x00'

seed comment87.gif "$header87$comment$image;"
seed comment89.gif "$header89$comment$image;"
seed no_comment.gif "$header89_table$gce$image;"
seed two_comments.gif "$header89$comment$image$comment;"
seed all_extensions.gif "$header89_table$netscape$gce$plaintext$comment$image;"
seed unknown_label.gif "$header89\x21\x02\x21abcdefghijklmnopqrstuvwxyzABCDEFG\x00$image;"
seed trailer_first.gif "$header89;"
seed no_trailer.gif "$header89$comment$image"
seed zero_introducer.gif "$header89$image\x00$comment;"
seed size_3b_in_image.gif \
  "$header89\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x3b$(repeat 59 A)\x00;"
seed interlaced_local_table.gif \
  "$header89\x2c\x00\x00\x00\x00\x01\x00\x01\x00\xc0\x00\x00\x00\x01\x01\x01\x02\x02\x4c\x01\x00$comment;"
seed line_breaks.gif "$header89\x21\xfe\x0fone\r\ntwo  three\x02\x00x\x00$image;"
seed comment_over_limit.gif \
  "$header89\x21\xfe$(repeat 16 "\xff$(repeat 255 w)")\x00$image;"
seed long_image_chain.gif \
  "$header89\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02$(repeat 200 "\xff$(repeat 255 '\x5a')")\x00;"
seed short_header.gif 'GIF89a\x01\x00'
seed header_only.gif "$header89"
seed small_letters.gif "gif89a\x01\x00\x01\x00\x00\x00\x00$comment;"
seed cut_in_comment.gif "$header89\x21\xfe\x20only part"
# Metadata for --strip: an XMP packet with its magic trailer (0x01, 0xFF
# down to 0x00, 0x00), an ICC profile and another application's block.
xmp_trailer='\x01'
for ((v = 255; v >= 0; v--)); do xmp_trailer+=$(printf '\\x%02x' "$v"); done
xmp_trailer+='\x00'
seed metadata.gif "$header89$netscape\x21\xff\x0bXMP DataXMP<x:xmpmeta>T\xc3\xbc</x:xmpmeta>$xmp_trailer$gce\x21\xff\x0bICCRGBG1012\x04prof\x00\x21\xff\x0bMGK8BIM0000\x028B\x00$comment$image;"

# XMP properties and a plain text that hold the find target's search string.
seed xmp.gif "$header89\x21\xff\x0bXMP DataXMP<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='e w'><dc:title><rdf:Alt><rdf:li xml:lang='x-default'>E\n W</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>$xmp_trailer$image\x21\x01\x0c\x00\x00\x00\x00\x01\x00\x01\x00\x01\x01\x00\x00\x03e w\x00;"

if [[ -d $corpus ]]; then
  cp "$corpus"/*.gif "$out/gif/"
else
  echo "make_seeds.sh: no corpus at $corpus; fixture seeds only" >&2
fi

# The create command's text-file seeds: a few texts in front of every GIF.
texts=('' 'note\x1a' "$(repeat 300 t)\x1a" 'a\x00b\x1a\x1a')
for gif in "$out"/gif/*; do
  for i in "${!texts[@]}"; do
    text=$(printf '%b' "${texts[$i]}" | od -An -v -tx1 | tr -d ' \n')
    length=$((${#text} / 2))
    {
      printf "\\x$(printf '%02x' $((length & 255)))\\x$(printf '%02x' $((length >> 8)))"
      printf '%b' "${texts[$i]}"
      cat "$gif"
    } >"$out/text/$i-$(basename "$gif")"
  done
done

printf '\x00aZ\r\x1b\x1b[A\x1bOB\x1b[1;5C\x1b[[A\x1b[15~' >"$out/keys/keys"
printf '\x00\x1b[12;40R\x1b[99999;1R\x1b[200~\x1b[1\x03' >"$out/keys/reports"
printf '\x02\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xc3z\xff\x1b' >"$out/keys/utf8"

printf '\x03Made with GIMP\r\n\x1b[31mred\x1b]0;title\x07\x9b\xc2\x9b\xc3\xa9\xe2\x82\xac\xf0\x9f\x98' >"$out/safe/controls"
printf '\x01\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xe0\x80\x7f\t' >"$out/safe/invalid"
printf '/c\x00  C:dir\\sub/*.gif\x00out/*.*\x00note' >"$out/names/create"
printf -- '-i\x00pics/.\x00480\x00extra\x00/F' >"$out/names/info"
printf '/e\x00..\x00*.DOC\x00--version\x00--help' >"$out/names/extract"

rdf="<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
end='</rdf:RDF></x:xmpmeta>'
dc="xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:st='urn:st'"
printf '%b' "\x07<?xpacket begin='\xef\xbb\xbf' id='W5M0MpCehiHzreSzNTczkc9d'?>$rdf<rdf:Description $dc dc:format='gif'><dc:creator><rdf:Seq><rdf:li>Jane Dev</rdf:li></rdf:Seq></dc:creator><dc:rights><rdf:Alt><rdf:li xml:lang='x-default'>CC-BY</rdf:li><rdf:li xml:lang='de'>CC &amp; BY</rdf:li></rdf:Alt></dc:rights></rdf:Description>$end<?xpacket end='w'?>" >"$out/xmp/arrays"
printf '%b' "\x00$rdf<rdf:Description $dc><dc:a rdf:parseType='Resource'><st:b>1</st:b><rdf:value>v</rdf:value></dc:a><dc:c><rdf:Description st:d='2'/></dc:c><dc:e st:f='3'/><dc:g rdf:resource='urn:g'/><dc:h>t <b>x</b><![CDATA[<y>]]></dc:h></rdf:Description>$end" >"$out/xmp/structures"
printf '%b' "\x03<!DOCTYPE x [<!ENTITY a 'aaaa'><!ENTITY b '&a;&a;&a;'>]>$rdf<rdf:Description $dc><dc:a>&b;&#233;&#x1F600;</dc:a><dc:b>\xff</dc:b></rdf:Description>$end" >"$out/xmp/entities"

printf '%s\n' '{"file":"a.gif","comments":["one","two"]}' '{"file":"b.gif"}' \
  >"$out/records/plain"
printf '%s\n' '{"file":"base64:/w==","comments":["","base64:AAE=","\u00e9\r\n\"q\""],"xmp":null}' \
  >"$out/records/escapes"
printf '%s\n' '{"file":"a.gif","comments":["x"]}' '' '{"file":"a.gif","comments":["y",2]}' \
  '{"file":"a.gif","comments":["z"]}' >"$out/records/bad-line"
