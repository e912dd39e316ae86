/*
 * Holds the report's fixed wording in two languages as compile-time tables of UTF-16 views, and
 * hands out the table for a chosen language.
 */
#include "gallery/report_texts.h"

namespace orvx::gallery {

namespace {

// Aggregate initialisation fills ReportTexts in declaration order, so each string here must stay
// at the position of the field it belongs to.
constexpr ReportTexts kChinese{
    u"检测报告",
    u"地点 / 客户",
    u"检测人员",
    u"报告生成时间",
    u"拍摄时间",
    u"相机",
    u"分辨率",
    u"项目数",
    u"图片",
    u"录像",
    u"时间",
    u"备注",
    u"文件",
    u"原始文件 SHA-256",
    u"显示的是标注版本",
    u"时长",
    u"帧数",
    u"无法读取此文件的画面",
    u"（续）",
    u"未记录",
    u"第 %1 页，共 %2 页",
    u"原始文件在标注后已被改动",
};

constexpr ReportTexts kEnglish{
    u"Inspection report",
    u"Place / customer",
    u"Inspector",
    u"Report made",
    u"Taken",
    u"Camera",
    u"Resolution",
    u"Items",
    u"Picture",
    u"Recording",
    u"Time",
    u"Note",
    u"File",
    u"SHA-256 of the original",
    u"marked version shown",
    u"Duration",
    u"Frames",
    u"The picture of this file cannot be read",
    u"(continued)",
    u"not recorded",
    u"Page %1 of %2",
    u"the original was changed after it was marked",
};

}  // namespace

// Any value but Chinese gets the English table; the reference is to a namespace-scope constant, so
// it stays valid for the whole program.
const ReportTexts& ReportTextsFor(ReportLanguage language) {
    return language == ReportLanguage::Chinese ? kChinese : kEnglish;
}

}  // namespace orvx::gallery
