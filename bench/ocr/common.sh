# Shared by the OCR benchmark scripts (sourced): the engine driver of a build,
# a folder of rendered A4 pages, and each language's engine id.
# Before sourcing: here (this folder), build, and the tools the caller needs.
driver=$build/bin/ocr_page
[ -x "$driver" ] || { echo "build ocr_page first ($driver)"; exit 1; }
# Tesseract is several times slower on two cores without this.
export OMP_THREAD_LIMIT=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/make_pages.sh" "$work" a4

id_of() {
  case $1 in
    chi_sim) echo 2052 ;; chi_tra) echo 1028 ;; eng) echo 9 ;; kor) echo 18 ;;
    jpn) echo 17 ;; rus) echo 25 ;; fra) echo 12 ;;
  esac
}
