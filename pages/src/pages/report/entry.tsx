import { mountPage } from '../mountPage';
import { ReportPage } from './ReportPage';

mountPage(ReportPage);
