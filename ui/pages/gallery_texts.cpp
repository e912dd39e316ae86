/*
 * Holds the gallery page's and the annotator window's texts as four constant tables, one Chinese
 * and one English for each struct, and returns the table for a language by reference. The
 * initialisers are positional, so each string lands in the field declared at the same place in
 * gallery_texts.h. Adding, removing or reordering a field there means doing the same in both
 * tables of that struct here, or the texts shift into the wrong fields. The tables have static
 * storage, so the references handed out stay valid for the whole program.
 */
#include "ui/pages/gallery_texts.h"

namespace orvx {

namespace {

// The 21 strings follow GalleryTexts from empty to reportNotOpened. The "%1" and "%2" markers are
// filled later with QString::arg, so each marker must stay in the string of the field whose caller
// supplies it.
constexpr GalleryTexts kChinese{
    u"图片和视频文件夹中还没有图片或录像。",
    u"共 %1 项，已选 %2 项",
    u"无法读取文件夹：",
    u"此项的备注文件已损坏，无法读取",
    u"%1 个备注文件已损坏（标有 ⚠）",
    u"提示",
    u"错误",
    u"请先选择一项或多项。",
    u"请只选择一项。",
    u"只能在图片上标注。",
    u"将所选的 %1 项（连同其标注版本和备注）移到回收站？",
    u"有些文件未能移到回收站：",
    u"备注已保存。",
    u"原来的备注文件已损坏，已保留为 %1。",
    u"备注未能保存：",
    u"请先填写报告标题。",
    u"保存检测报告",
    u"报告未能生成：",
    u"报告已生成，但有以下问题：",
    u"无法打开：",
    u"报告已保存到 %1，但没有找到可以打开 PDF 文件的程序。",
};

constexpr GalleryTexts kEnglish{
    u"There are no pictures or recordings in the picture and video folders yet.",
    u"%1 items, %2 selected",
    u"Cannot list folders: ",
    u"The notes file of this item is damaged and cannot be read",
    u"%1 notes files are damaged (marked ⚠)",
    u"Tips",
    u"Error",
    u"Select one or more items first.",
    u"Select just one item.",
    u"Only pictures can be marked.",
    u"Move the %1 selected items (with their marked versions and notes) to the trash?",
    u"Some files could not be moved to the trash:",
    u"The note has been saved.",
    u"The previous notes file was damaged; it has been kept as %1.",
    u"The note could not be saved: ",
    u"Enter a title for the report first.",
    u"Save the inspection report",
    u"The report could not be made: ",
    u"The report has been written, with these problems:",
    u"Cannot open: ",
    u"The report has been saved to %1, but no program to open PDF files was found.",
};

// The 24 strings follow AnnotatorTexts from title to referenceNoLine, in both tables.
constexpr AnnotatorTexts kAnnotatorChinese{
    u"标注图片",
    u"箭头",
    u"圆圈",
    u"手绘",
    u"文字",
    u"标签文字",
    u"撤销",
    u"重做",
    u"保存",
    u"取消",
    u"无法打开图片：",
    u"这张图片已有标注版本，要用新的标注替换它吗？",
    u"标注图片未能保存：",
    u"原来的备注文件已损坏，已保留为 %1。",
    u"参照",
    u"测量",
    u"已知长度，如 10 mm",
    u"测量长度仅适用于与参照物处于同一平面、且正对镜头拍摄的物体。",
    u"请先画参照线：选择“参照”，输入已知物体的长度（如 10 mm），再沿该物体画一条线。",
    u"请先输入参照物的已知长度和单位，如 10 mm。",
    u"参照长度“%1”不是数字。请输入如 10 mm 的长度。",
    u"参照长度“%1”必须大于 0。",
    u"参照长度“%1”缺少单位：请用 mm、cm、m 或 in，如 10 mm。",
    u"参照线没有长度：请按住鼠标沿已知长度的物体拖出一条线。",
};

// Adjacent literals with no comma between them join into one string, so the two long English hints
// still fill one field each and the count stays at 24, matching the Chinese table.
constexpr AnnotatorTexts kAnnotatorEnglish{
    u"Mark picture",
    u"Arrow",
    u"Circle",
    u"Freehand",
    u"Text",
    u"Label text",
    u"Undo",
    u"Redo",
    u"Save",
    u"Cancel",
    u"Cannot open the picture: ",
    u"This picture has a marked version already. Replace it with the new marks?",
    u"The marked picture could not be saved: ",
    u"The previous notes file was damaged; it has been kept as %1.",
    u"Reference",
    u"Measure",
    u"Known length, e.g. 10 mm",
    u"Lengths hold only for objects in the same plane as the reference, seen head-on.",
    u"Draw a reference first: choose Reference, enter the known length of an object in the "
    u"picture (e.g. 10 mm) and draw a line over that object.",
    u"Enter the reference's known length with its unit first, e.g. 10 mm.",
    u"The reference length \"%1\" is not a number. Enter a length such as 10 mm.",
    u"The reference length \"%1\" must be more than 0.",
    u"The reference length \"%1\" needs a unit: mm, cm, m or in, e.g. 10 mm.",
    u"The reference line has no length: hold the mouse button and drag along the object of "
    u"known length.",
};

}  // namespace

// English is returned for any value that is not Chinese, the same split LanguageFromSetting makes.
const AnnotatorTexts& AnnotatorTextsFor(UiLanguage language) {
    return language == UiLanguage::Chinese ? kAnnotatorChinese : kAnnotatorEnglish;
}

const GalleryTexts& GalleryTextsFor(UiLanguage language) {
    return language == UiLanguage::Chinese ? kChinese : kEnglish;
}

}  // namespace orvx
