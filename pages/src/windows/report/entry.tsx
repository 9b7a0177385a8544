import { mountPage } from '../mountPage';
import { ReportPage } from '../../features/report/ReportPage';

mountPage(ReportPage);
